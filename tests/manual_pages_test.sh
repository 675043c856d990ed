#!/usr/bin/env bash
# Renders each manual page given on the command line and fails on any
# warning: groff -man -ww -z for the default device and for the terminal
# devices, then man --warnings -l where man-db is installed, and mandoc
# -Tlint (style messages included) where mandoc is. A page that still holds
# a placeholder of its template (@NAME@) fails too, and so does a page with
# a line wider than a terminal of 80 columns, and one whose sections stand
# out of the order of man-pages(7). Pages may be compressed (.gz), as a
# package installs them.
# Exit status 77 (a skip for CTest) when groff is not on the machine.
#
# Used by the tests (on the pages of the build) and by .ci/debian (on the
# installed ones).
set -u

if [ "$#" -eq 0 ]; then
  echo "usage: $0 PAGE..." >&2
  exit 2
fi
if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed: manual pages not checked (apt-get install groff-base)"
  exit 77
fi

export LC_ALL=C.UTF-8 MANPAGER=cat PAGER=cat MANWIDTH=80
status=0

# Runs one rendering; any output on standard error, or a non-zero status,
# is a failure.
check() {
  local what=$1
  shift
  local messages
  messages=$("$@" 2>&1 >/dev/null)
  local rc=$?
  if [ "$rc" -ne 0 ] || [ -n "$messages" ]; then
    echo "FAIL: $what (status $rc)"
    [ -n "$messages" ] && printf '%s\n' "$messages"
    status=1
  else
    echo "ok: $what"
  fi
}

# Renders a page as plain ASCII and fails on any line wider than 80 columns.
# Filled text keeps to the line length, but a line of an .EX block, or a
# word too long to break, stands as written.
check_width() {
  local what=$1
  shift
  local wide
  wide=$("$@" 2>/dev/null | awk 'length > 80 { printf "line %d, %d columns: %s\n", NR, length, $0 }')
  if [ -n "$wide" ]; then
    echo "FAIL: $what: wider than 80 columns"
    printf '%s\n' "$wide"
    status=1
  else
    echo "ok: $what: within 80 columns"
  fi
}

# The sections of a page in the order man-pages(7) gives them; DIAGNOSTICS,
# which it does not name, stands where it puts ERRORS.
section_order='NAME|SYNOPSIS|CONFIGURATION|DESCRIPTION|OPTIONS|EXIT STATUS|RETURN VALUE|DIAGNOSTICS|ERRORS|ENVIRONMENT|FILES|ATTRIBUTES|VERSIONS|STANDARDS|HISTORY|NOTES|CAVEATS|BUGS|EXAMPLES|AUTHORS|REPORTING BUGS|COPYRIGHT|SEE ALSO'

# Fails on a section heading that is not in the list above, or that comes
# before one it should follow.
check_section_order() {
  local what=$1 page=$2
  local wrong
  wrong=$(awk -v order="$section_order" '
    BEGIN { n = split(order, names, "|"); for (i = 1; i <= n; i++) rank[names[i]] = i }
    /^\.SH/ {
      name = $0; sub(/^\.SH[ \t]+/, "", name); gsub(/"/, "", name)
      if (!(name in rank)) { printf "line %d: %s is no section of man-pages(7)\n", NR, name; next }
      if (rank[name] < last) printf "line %d: %s after %s\n", NR, name, last_name
      last = rank[name]; last_name = name
    }' "$page")
  if [ -n "$wrong" ]; then
    echo "FAIL: $what: sections out of order"
    printf '%s\n' "$wrong"
    status=1
  else
    echo "ok: $what: sections in order"
  fi
}

# mandoc writes its lint to standard output: any message fails, the style
# ones included.
mandoc_lint() {
  mandoc -Tlint -Wstyle "$1" >&2
}

plain=$(mktemp -d)
trap 'rm -rf "$plain"' EXIT

for given in "$@"; do
  if [ ! -r "$given" ]; then
    echo "FAIL: $given cannot be read"
    status=1
    continue
  fi
  page=$given
  if [[ "$given" == *.gz ]]; then
    page=$plain/$(basename "$given" .gz)
    gzip -dc "$given" >"$page"
  fi
  if grep -n '@[A-Z_]*@' "$page"; then
    echo "FAIL: $page holds a placeholder of its template"
    status=1
  fi
  check_section_order "$given" "$page"
  check "groff -man -ww -z $given" groff -man -ww -z "$page"
  for device in utf8 ascii; do
    check "groff -man -ww -z -T$device $given" groff -man -ww -z -T"$device" "$page"
  done
  check_width "groff -man -Tascii $given" groff -man -Tascii -P-cbou "$page"
  if command -v man >/dev/null 2>&1; then
    check "man --warnings -l $given" man --warnings -l "$given"
    check_width "man -l $given" env LC_ALL=C man -l "$given"
  fi
  if command -v mandoc >/dev/null 2>&1; then
    check "mandoc -Tlint -Wstyle $given" mandoc_lint "$page"
  fi
done

exit "$status"
