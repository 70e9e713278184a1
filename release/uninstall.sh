#!/usr/bin/env bash
# Removes Kestrup as install.sh installed it for this user: the program folder
# $XDG_DATA_HOME/kestrup (~/.local/share/kestrup), the menu entry and the icons.
#
#   uninstall.sh [--remove-phone-backups]
#
# CalData, the phone's backups of its calibration and IMEIs, stays in the program folder
# unless --remove-phone-backups is given: after a failed upgrade it is the only copy.
set -euo pipefail

say() { echo "uninstall: $*"; }
fail() { echo "uninstall: $*" >&2; exit 1; }

remove_backups=false
case "${1:-}" in
  "") ;;
  --remove-phone-backups) remove_backups=true ;;
  -h | --help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "usage: uninstall.sh [--remove-phone-backups]" >&2; exit 2 ;;
esac

[ -n "${HOME:-}" ] || fail "HOME is not set"
data_home=${XDG_DATA_HOME:-}
[[ "$data_home" == /* ]] || data_home=$HOME/.local/share
target=$data_home/kestrup

running_from_target() {
  local programs
  programs=$(ls -l /proc/[0-9]*/exe 2>/dev/null || true)  # others' processes stay unread
  grep -qF -- " -> $target/" <<<"$programs"
}
running_from_target && fail "Kestrup is running from $target; close it, then run uninstall.sh again"

rm -f "$data_home/applications/kestrup.desktop"
command -v update-desktop-database >/dev/null &&
  update-desktop-database -q "$data_home/applications" 2>/dev/null || true
for icon in "$data_home"/icons/hicolor/*/apps/kestrup.png; do
  [ -e "$icon" ] || continue
  rm -f "$icon"
  rmdir --ignore-fail-on-non-empty "$(dirname "$icon")" "$(dirname "$(dirname "$icon")")"
done
command -v gtk-update-icon-cache >/dev/null && [ -d "$data_home/icons/hicolor" ] &&
  gtk-update-icon-cache -q -t "$data_home/icons/hicolor" 2>/dev/null || true

# The phone's backups: whatever CalData holds besides the service points' list shipped in it.
holds_backups() {
  [ -d "$target/CalData" ] && [ -n "$(find "$target/CalData" -type f ! -name '各地售后电话.txt' -print -quit)" ]
}

if [ ! -d "$target" ]; then
  say "no program folder in $target; the menu entry and icons are removed"
elif $remove_backups || ! holds_backups; then
  rm -rf "$target"
  say "removed $target"
else
  find "$target" -mindepth 1 -maxdepth 1 ! -name CalData -exec rm -rf {} +
  say "removed Kestrup from $target"
  say "the phone's backups are kept in $target/CalData"
  say "once they are no longer needed: rm -r '$target'"
fi
