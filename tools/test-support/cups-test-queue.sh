#!/bin/sh
# Makes CUPS usable by the print tests: starts the scheduler when it is not
# running (no systemd needed), lets queues write to files (FileDevice Yes),
# and creates the queue QUEUE for a label printer whose device is the file
# OUTFILE, so a job runs through the real filter chain.
# Installs nothing; needs root (or lpadmin rights) to change the set-up.
set -eu

queue=${1:-LedronaTest}
outfile=${2:-/var/tmp/ledrona-cups/$queue.out}
files_conf=/etc/cups/cups-files.conf

changed_conf=no
if ! grep -Eq '^[[:space:]]*FileDevice[[:space:]]+Yes' "$files_conf"; then
  sed -i -E '/^[[:space:]]*#?[[:space:]]*FileDevice[[:space:]]/d' "$files_conf"
  echo 'FileDevice Yes' >>"$files_conf"
  changed_conf=yes
fi

scheduler_up() { lpstat -r >/dev/null 2>&1 && [ -S /run/cups/cups.sock ]; }

if ! pgrep -x cupsd >/dev/null; then
  cupsd
elif [ "$changed_conf" = yes ]; then
  # A running scheduler reads cups-files.conf again on SIGHUP.
  kill -HUP "$(pgrep -x cupsd)"
  sleep 1
fi

tries=0
until scheduler_up; do
  tries=$((tries + 1))
  if [ "$tries" -gt 50 ]; then
    echo "cups-test-queue: the CUPS scheduler did not come up" >&2
    exit 1
  fi
  sleep 0.2
done

mkdir -p "$(dirname "$outfile")"
# CUPS's sample label-printer driver. A raw queue would be simpler, but CUPS
# completes a raw job to a file device without writing anything.
lpadmin -p "$queue" -E -v "file://$outfile" -m drv:///sample.drv/dymo.ppd 2>&1 | grep -v 'deprecated' >&2 || true
cupsenable "$queue"
cupsaccept "$queue"
lpstat -a "$queue" >/dev/null
