#!/bin/sh
# One folder a task of a Slurm job array (see the README):
#   sbatch --array=1-$(wc -l <folders.txt) wavwrap-slurm-array.sh "$PWD/folders.txt" ZDK WAV 22050 16 2 4096
# Task N converts the folder on line N of the list, an absolute path every node
# reaches, keeps the run's messages in its wavwrap.log and ends with the run's
# status; its last line says "converted: " and the folder only where the run
# succeeded, so that a task Slurm ended (a time limit, a cancel, a lost node)
# counts as one that failed.
#SBATCH --job-name=wavwrap
#SBATCH --output=wavwrap-%A_%a.out
#SBATCH --ntasks=1
set -u
list=$1
shift
folder=$(sed -n "${SLURM_ARRAY_TASK_ID}p" "$list")
# A line that is no absolute path is part of a name with a newline in it.
case $folder in
  /*) ;;
  *)
    printf 'failed: line %s of %s is no absolute path: %s\n' "$SLURM_ARRAY_TASK_ID" "$list" "$folder"
    exit 1
    ;;
esac
cd "$folder" 2>/dev/null || {
  printf 'failed: %s (cannot enter)\n' "$folder"
  exit 1
}
# Kept aside until the run has listed the folder, so that it never converts its own log.
log=$(wavwrap "$@")
status=$?
printf '%s\n' "$log" >wavwrap.log || status=1
if [ "$status" = 0 ]; then
  printf 'converted: %s\n' "$folder"
else
  printf 'failed: %s\n' "$folder"
fi
exit "$status"
