# Sourced by scripts/package and scripts/tool-update: the release's version and its
# staging, so that a tool update carries exactly the program folder an owner installs.

# The four-part version of project(Kestrup VERSION ...).
project_version() {
  sed -n 's/^project(Kestrup VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt"
}

# One version later, as the kestrup_next target is built: 0.3.0.9 gives 0.3.1.0.
next_version() {
  local major minor patch
  IFS=. read -r major minor patch _ <<<"$1"
  echo "$major.$minor.$((patch + 1)).0"
}

# The version as the tool asks the server: "v" + characters 3-5 and 7 (0.3.0.9 gives v3.09).
tool_version_text() { echo "v${1:2:3}${1:6:1}"; }

# stage BUILD COMPONENT FOLDER: the component's files as installed, stripped, with
# $ORIGIN for their libraries.
stage() {
  cmake --install "$1" --component "$2" --prefix "$3" --strip >/dev/null
}
