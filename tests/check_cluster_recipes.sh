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

skip() {
  echo "skipped: $*"
  exit 77
}
need() {
  command -v "$1" >/dev/null || skip "needs $1 (Debian: $2)"
}
[ "$(id -u)" = 0 ] || skip "needs root, to start the engine's daemons"
case $engine in
  slurm) need munged munge; need mungekey munge; need slurmctld slurmctld; need slurmd slurmd; need sbatch slurm-client ;;
  parallel) need parallel parallel; need /usr/sbin/sshd openssh-server; need ssh-keygen openssh-client ;;
  *) echo "no engine $engine"; exit 2 ;;
esac

work=$(mktemp -d /tmp/cluster-recipe.XXXXXX)
chmod 0755 "$work"
stops=()
cleanup() {
  local stop
  for stop in "${stops[@]}"; do eval "$stop" >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bin"
cp "$tool_folder/wavwrap" "$work/bin/"
export PATH=$work/bin:$PATH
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
  skip "no spare port found"
}

# The README's lines between <!-- NAME --> and <!-- end of NAME -->.
recipe() {
  sed -n "/^<!-- $1 -->\$/,/^<!-- end of $1 -->\$/p" "$readme" | grep -v -e '^<!--' -e '^```' >"$work/$1.sh"
  [ -s "$work/$1.sh" ] || { echo "no $1 between its markers in $readme"; exit 1; }
}

start_slurm() {
  local cluster=$work/slurm host
  host=$(hostname -s)
  mkdir -p "$cluster/state" "$cluster/spool" "$cluster/log"
  chmod 0700 "$cluster"
  mungekey --create --keyfile "$cluster/munge.key" || skip "mungekey cannot make a key"
  munged --force --socket="$cluster/munge.socket" --key-file="$cluster/munge.key" --pid-file="$cluster/munged.pid" \
    --seed-file="$cluster/munged.seed" --log-file="$cluster/log/munged.log" || skip "munged does not start"
  stops+=("munged --stop --socket='$cluster/munge.socket'")
  cat >"$cluster/slurm.conf" <<EOF
ClusterName=wavwrap-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$(spare_port)
SlurmdPort=$(spare_port)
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
  stops+=("kill $! && wait $!")
  setsid slurmd -D </dev/null >"$cluster/log/slurmd.out" 2>&1 &
  stops=("kill $! && wait $!" "${stops[@]}")
  for _ in $(seq 100); do
    [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && return
    sleep 0.2
  done
  skip "the one-node Slurm cluster did not come up: $(tail -n 3 "$cluster/log/"*.out | tr '\n' ' ')"
}

start_sshd() {
  local keys=$work/ssh port
  port=$(spare_port)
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
  # sshd's privilege separation wants its empty folder, which the package makes at boot.
  if [ ! -d /run/sshd ]; then
    mkdir -p /run/sshd
    stops+=("rmdir /run/sshd")
  fi
  /usr/sbin/sshd -f "$keys/sshd_config" -E "$keys/sshd.log" || skip "sshd does not start"
  stops=("kill \$(cat '$keys/sshd.pid')" "${stops[@]}")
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
for day in $days; do (cd "$work/alone/day$day" && wavwrap ZDK WAV 22050 16 2 4096 >wavwrap.log); done
(cd "$work/alone" && wavwrap ZDK WAV 22050 16 2 4096 >wavwrap.log)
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
    recipe "slurm recipe"
    recipe "slurm rerun"
    # The rerun's lines follow in the same shell, with the job it names.
    first=$(bash -c '. "./slurm recipe.sh"; declare -p job >job.sh' 2>&1)
    failed=$(grep -c '^failed: ' <<<"$first")
    [ "$failed" = 1 ] && grep -qx "failed: $work/recordings/day03" <<<"$first" ||
      fault "the job array's failures: $first"
    ;;
  parallel)
    start_sshd
    recipe "parallel recipe"
    recipe "parallel rerun"
    first=$(bash "parallel recipe.sh" 2>&1)
    [ "$first" = "failed: $work/recordings/day03" ] || fault "parallel's last line: $first"
    ;;
esac
for day in $days; do [ "$day" = 03 ] || same_as_alone "$day"; done
outputs_before=$(ls wavwrap-*.out 2>/dev/null | wc -l)
logs_before=$(stat -c %Y recordings/day01/wavwrap.log)

rm -r recordings/day03/take2.WAV
sleep 1  # a log written again would show in its time
case $engine in
  slurm)
    again=$(bash -c '. ./job.sh; . "./slurm rerun.sh"' 2>&1)
    [ -z "$again" ] || fault "the rerun's failures: $again"
    # One task ran, for the one folder that had failed.
    [ "$(ls wavwrap-*.out | wc -l)" = $((outputs_before + 1)) ] || fault "the rerun ran more than the failed task"
    ;;
  parallel)
    again=$(bash "parallel rerun.sh" 2>&1)
    [ "$again" = "failed: none" ] || fault "parallel's rerun: $again"
    ;;
esac
same_as_alone 03
[ "$(stat -c %Y recordings/day01/wavwrap.log)" = "$logs_before" ] || fault "the rerun ran a folder that had not failed"
if [ "$failures" != 0 ]; then
  echo "--- the recipes:"
  cat ./*recipe.sh ./*rerun.sh
  exit 1
fi
echo "$engine: the README's recipe converted every folder but the failing one, and its rerun that one alone"
