#!/usr/bin/env bash
# Runs the README's recipes for many machines, as written, on the engines
# themselves: "slurm", the job array on a one-node Slurm cluster started here
# in a temporary folder; "parallel", GNU parallel over ssh to this machine,
# through an sshd started on a spare port with keys made for it. The tree has
# a folder that fails (a folder where a destination goes); every other folder
# must be converted as a run in it alone converts it, the failing one named,
# and the rerun lines, once it is mended, must convert it and run nothing
# else. Everything started is stopped, and nothing is left behind.
# $1: slurm or parallel; $2: README.md; $3: the folder of the built wavwrap.
# 77 where the engine is missing or cannot start here.
set -uo pipefail
engine=$1
readme=$(realpath "$2")
tool_folder=$(realpath "$3")

# CI, which installs the engines, sets WAVWRAP_REQUIRE_ENGINES: there an engine
# that cannot start fails the test rather than skipping it.
skip() {
  if [ -n "${WAVWRAP_REQUIRE_ENGINES:-}" ]; then
    echo "cannot run, though the engines are required: $*"
    exit 1
  fi
  echo "skipped: $*"
  exit 77
}
need() {
  command -v "$1" >/dev/null || skip "needs $1 (Debian: $2)"
}
[ "$(id -u)" = 0 ] || skip "needs root, to start the engine's daemons"
need ss iproute2
case $engine in
  slurm) need munged munge; need mungekey munge; need slurmctld slurmctld; need slurmd slurmd; need sbatch slurm-client ;;
  parallel) need parallel parallel; need /usr/sbin/sshd openssh-server; need ssh-keygen openssh-client ;;
  *) echo "no engine $engine"; exit 2 ;;
esac

work=$(mktemp -d /tmp/cluster-recipe.XXXXXX)
chmod 0755 "$work"
# What stops each thing started, the last started first.
stops=()
stop_later() { stops=("$1" "${stops[@]}"); }
cleanup() {
  local stop
  for stop in "${stops[@]}"; do eval "$stop" >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bin"
cp "$tool_folder/wavwrap" "$work/bin/"
export PATH=$work/bin:$PATH
# GNU parallel keeps notes of the machines it reaches in a folder of its own.
export PARALLEL_HOME=$work/parallel
failures=0
fault() {
  echo "$*"
  failures=$((failures + 1))
}

# A port nothing listens on.
spare_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    [ -z "$(ss -Hltn "sport = :$port" 2>/dev/null)" ] && { echo "$port"; return; }
  done
  return 1
}

# The README's lines between <!-- NAME --> and <!-- end of NAME -->.
recipe() {
  sed -n "/^<!-- $1 -->\$/,/^<!-- end of $1 -->\$/p" "$readme" | grep -v -e '^<!--' -e '^```' >"$work/$1.sh"
  [ -s "$work/$1.sh" ] || { echo "no $1 between its markers in $readme"; exit 1; }
}

start_slurm() {
  local cluster=$work/slurm host controller_port node_port
  host=$(hostname -s)
  controller_port=$(spare_port) && node_port=$(spare_port) || skip "no spare port found"
  mkdir -p "$cluster/state" "$cluster/spool" "$cluster/log"
  chmod 0700 "$cluster"
  mungekey --create --keyfile "$cluster/munge.key" || skip "mungekey cannot make a key"
  munged --force --socket="$cluster/munge.socket" --key-file="$cluster/munge.key" --pid-file="$cluster/munged.pid" \
    --seed-file="$cluster/munged.seed" --log-file="$cluster/log/munged.log" || skip "munged does not start"
  stop_later "munged --stop --socket='$cluster/munge.socket'"
  cat >"$cluster/slurm.conf" <<EOF
ClusterName=wavwrap-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
AuthType=auth/munge
AuthInfo=socket=$cluster/munge.socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/log/slurmctld.log
SlurmdLogFile=$cluster/log/slurmd.log
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$cluster/slurm.conf
  setsid slurmctld -D -i </dev/null >"$cluster/log/slurmctld.out" 2>&1 &
  stop_later "kill $! && wait $!"
  setsid slurmd -D </dev/null >"$cluster/log/slurmd.out" 2>&1 &
  stop_later "kill $! && wait $!"
  # Its jobs first, which outlive the daemons.
  stop_later 'scancel --full --user=root; for _ in $(seq 50); do [ -z "$(squeue -h)" ] && break; sleep 0.2; done'
  for _ in $(seq 100); do
    [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && return
    sleep 0.2
  done
  skip "the one-node Slurm cluster did not come up: $(tail -n 3 "$cluster/log/"*.out | tr '\n' ' ')"
}

start_sshd() {
  local keys=$work/ssh port
  port=$(spare_port) || skip "no spare port found"
  mkdir "$keys"
  ssh-keygen -q -t ed25519 -N '' -f "$keys/host_key" && ssh-keygen -q -t ed25519 -N '' -f "$keys/user_key" ||
    skip "ssh-keygen cannot make keys"
  cp "$keys/user_key.pub" "$keys/authorized_keys"
  cat >"$keys/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $keys/host_key
AuthorizedKeysFile $keys/authorized_keys
PidFile $keys/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
SetEnv PATH=$PATH
EOF
  # sshd's privilege separation wants its empty folder, which the package's
  # service makes at boot: made as the service would, and left as it leaves it.
  mkdir -p /run/sshd
  /usr/sbin/sshd -f "$keys/sshd_config" -E "$keys/sshd.log" || skip "sshd does not start"
  stop_later "kill \$(cat '$keys/sshd.pid')"
  # The machine by a name of its own, as a user's ssh configuration names
  # theirs: parallel's job log takes a machine's name as one word.
  cat >"$keys/ssh_config" <<EOF
Host wavwrap-test
  HostName 127.0.0.1
  Port $port
  User root
  IdentityFile $keys/user_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  BatchMode yes
  LogLevel ERROR
EOF
  export PARALLEL_SSH="ssh -F $keys/ssh_config"
  echo "2/wavwrap-test" >"$work/machines.txt"
  $PARALLEL_SSH wavwrap-test true || skip "ssh to this machine's sshd fails"
}

# The tree, and beside it each folder as a run in it alone leaves it.
days="01 02 03 04 05"
make_tree() {
  local day
  for day in $days; do
    mkdir -p "$1/recordings/day$day"
    printf 'day %s, first take' "$day" >"$1/recordings/day$day/take1.zdk"
    head -c 70000 /dev/urandom >"$1/recordings/day$day/take2.ZDK"
  done
}
make_tree "$work"
cp -a "$work/recordings" "$work/alone"
for day in $days; do
  (cd "$work/alone/day$day" && wavwrap ZDK WAV 22050 16 2 4096 >wavwrap.log) || { echo "a run alone failed"; exit 1; }
done
mkdir "$work/recordings/day03/take2.WAV"  # a folder of the tree too, which the recipes run in

same_as_alone() {
  local day=$1 name
  for name in take1.WAV take2.WAV wavwrap.log; do
    cmp -s "$work/recordings/day$day/$name" "$work/alone/day$day/$name" ||
      fault "day$day/$name is not what a run in that folder alone makes"
  done
}

cd "$work"
case $engine in
  slurm)
    start_slurm
    cp "$(dirname "$readme")/scripts/wavwrap-slurm-array.sh" .
    ;;
  parallel) start_sshd ;;
esac
recipe "$engine recipe"
recipe "$engine rerun"
# Between the two, as a user would once the recipe has named day03: every
# log given a time no run gives it, so that a log written again shows, and
# the folder mended.
cat >mend.sh <<'EOF'
find recordings -name wavwrap.log -exec touch -d @1 {} +
rm -r recordings/day03/take2.WAV
EOF
# Both in one shell, as the rerun's lines use what the recipe's left.
cat >both.sh <<EOF
. "./$engine recipe.sh" >first.out 2>&1
echo \$? >first.status
ls wavwrap-*.out 2>/dev/null | wc -l >outputs.count
. ./mend.sh
. "./$engine rerun.sh" >again.out 2>&1
echo \$? >again.status
EOF
sh both.sh
first=$(cat first.out)
again=$(cat again.out)
case $engine in
  slurm)
    day03_task=$(grep -nx "$work/recordings/day03" folders.txt | cut -d: -f1)
    [ "$first" = "failed: $day03_task" ] || fault "the job array's last line: $first, where day03 is task $day03_task"
    # One task ran again, for the one folder that had failed.
    [ "$(ls wavwrap-*.out | wc -l)" = $(($(cat outputs.count) + 1)) ] || fault "the rerun ran more than the failed task"
    ;;
  parallel)
    [ "$first" = "failed: $work/recordings/day03" ] || fault "parallel's last line: $first"
    ;;
esac
[ "$(cat first.status)" = 1 ] || fault "the recipe ended with $(cat first.status) although a folder failed"
[ "$again" = "failed: none" ] || fault "the rerun's last line: $again"
[ "$(cat again.status)" = 0 ] || fault "the rerun ended with $(cat again.status)"
for day in $days; do same_as_alone "$day"; done
rerun=$(find recordings -name wavwrap.log -newermt @1 | sort)
[ "$rerun" = "recordings/day03/wavwrap.log" ] || fault "the rerun wrote other logs than day03's: $rerun"
if [ "$failures" != 0 ]; then
  echo "--- the recipes:"
  cat ./*recipe.sh ./*rerun.sh
  exit 1
fi
echo "$engine: the README's recipe converted every folder but the failing one, and its rerun that one alone"
