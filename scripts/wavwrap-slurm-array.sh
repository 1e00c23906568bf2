#!/bin/sh
# One folder a task of a Slurm job array: task N runs wavwrap in the folder on
# line N of the list, with its messages in that folder's wavwrap.log, and ends
# with wavwrap's status. A task that fails says so on a line of its own,
# "failed: " and the folder, in its output file, wavwrap-JOB_N.out where it
# was submitted.
#
#   sbatch --array=1-$(wc -l <folders.txt) wavwrap-slurm-array.sh folders.txt ZDK WAV 22050 16 2 4096
#
# The list holds one folder a line, each by a path every node can reach
# (absolute, on the shared storage); wavwrap must be on every node's PATH.
#SBATCH --job-name=wavwrap
#SBATCH --output=wavwrap-%A_%a.out
#SBATCH --ntasks=1
set -u
list=$1
shift
folder=$(sed -n "${SLURM_ARRAY_TASK_ID}p" "$list")
if [ -z "$folder" ]; then
  printf 'failed: no line %s in %s\n' "$SLURM_ARRAY_TASK_ID" "$list"
  exit 1
fi
cd "$folder" 2>/dev/null || {
  printf 'failed: %s (cannot enter)\n' "$folder"
  exit 1
}
wavwrap "$@" >wavwrap.log
status=$?
[ "$status" = 0 ] || printf 'failed: %s\n' "$folder"
exit "$status"
