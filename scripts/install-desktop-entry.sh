#!/usr/bin/env bash
# Installs the desktop entry for the built executable, so that the file manager offers Pixoranda
# for pictures: scripts/install-desktop-entry.sh /path/to/pixoranda
set -euo pipefail
executable=$(realpath "$1")
folder="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$folder"
# The path goes in quoted, so that a folder with spaces still starts the right program.
quoted="\"${executable//\"/\\\"}\""
sed -e "s|^Exec=@EXECUTABLE@|Exec=${quoted//|/\\|}|" -e "s|^TryExec=@EXECUTABLE@|TryExec=${executable//|/\\|}|" \
    "$(dirname "$0")/pixoranda.desktop" > "$folder/pixoranda.desktop.tmp"
mv "$folder/pixoranda.desktop.tmp" "$folder/pixoranda.desktop"
if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$folder" || true
fi
