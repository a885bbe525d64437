#!/usr/bin/env bash
# Every pass of the event loop that the program makes goes through the clock's
# door in platform/time, so that whatever listens there hears them all; modal
# boxes run their loops only in the dialog services, which tell the door as a
# box comes up. Fails naming each file and line of the program's own code that
# runs the loop some other way. Tests, their helpers and the benchmarks drive
# the loop as they need.
#
# Ways in: processEvents, QEventLoop, sendPostedEvents, QSignalSpy (its wait)
# and QTest's waits (qWait, qWaitFor...) anywhere; outside the dialog services,
# any exec() (a box's, a menu's, a dialog's own, qualified or not) and Qt's
# static boxes, however the :: is spaced or split over two lines. Comments and
# the text of strings are not code and are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

sources=('*.cpp' '*.h' '*.hpp' '*.hh' '*.cc' '*.cxx' '*.hxx' '*.inl' '*.ipp')

# The files to read: git's list in a checkout of this tree, every file below
# it otherwise (build folders and hidden ones aside, as git would ignore them).
# The names come as they are, each ended by a NUL: no quoting of letters
# beyond ASCII, nothing a name may hold is read as a separator.
list_files() {
    if command -v git >/dev/null 2>&1 &&
        [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
        git ls-files -z --cached --others --exclude-standard -- "${sources[@]}"
    else
        local names=()
        for s in "${sources[@]}"; do names+=(-o -name "$s"); done
        find . \( -path './build*' -o -path './.*' \) -prune -o \
            -type f \( "${names[@]:1}" \) -printf '%P\0'
    fi
}

listed=$(mktemp)
trap 'rm -f "$listed"' EXIT
if ! list_files >"$listed"; then
    echo "check-event-loop: the source files could not be listed" >&2
    exit 2
fi
# A file git still lists but that is deleted from the working tree (not yet
# staged) has no code left to read.
files=()
while IFS= read -r -d '' f; do
    [ -f "$f" ] && files+=("$f")
done < <(sort -zu "$listed")
if [ "${#files[@]}" -eq 0 ]; then
    echo "check-event-loop: no C++ source files found in $PWD" >&2
    exit 2
fi

status=0
for f in "${files[@]}"; do
    case "$f" in
        platform/time/* | testing/* | bench/* | */tests/*) continue ;;
    esac
    # The dialog services run the boxes; main() runs the program's own loop.
    case "$f" in
        platform/os/Dialogs.cpp | platform/drivers/DriverChooser.cpp | app/main.cpp) box=0 ;;
        *) box=1 ;;
    esac
    # The deferred deletes at the application's end are its own.
    case "$f" in
        platform/core/ApplicationEnd.cpp) posted=0 ;;
        *) posted=1 ;;
    esac
    # The name goes in through the environment and the file on standard input:
    # awk reads neither as its own (escapes in -v, name=value operands).
    if ! file=$f awk -v box="$box" -v posted="$posted" '
        # The line as code: comments out, the text of string and character
        # literals emptied. A block comment or a raw string may go on over
        # several lines.
        function code_of(line,    out, rest, p, c, pre) {
            out = ""
            rest = line
            while (rest != "") {
                if (in_comment) {
                    p = index(rest, "*/")
                    if (!p) return out
                    rest = substr(rest, p + 2)
                    in_comment = 0
                    out = out " "
                    continue
                }
                if (raw_end != "") {
                    p = index(rest, raw_end)
                    if (!p) return out
                    rest = substr(rest, p + length(raw_end))
                    raw_end = ""
                    out = out "\"\""
                    continue
                }
                p = match(rest, /["'\''\/]/)
                if (!p) return out rest
                pre = substr(rest, 1, p - 1)
                c = substr(rest, p, 1)
                out = out pre
                rest = substr(rest, p)
                if (c == "/") {
                    if (substr(rest, 2, 1) == "/") return out
                    if (substr(rest, 2, 1) == "*") {
                        in_comment = 1
                        rest = substr(rest, 3)
                    } else {
                        out = out "/"
                        rest = substr(rest, 2)
                    }
                } else if (c == "'\''" && out ~ /(^|[^A-Za-z0-9_])[0-9][0-9A-Za-z_.]*$/) {
                    # A digit separator (30'\''000), not a character.
                    out = out c
                    rest = substr(rest, 2)
                } else if (c == "\"" && out ~ /(^|[^A-Za-z0-9_])(u8|u|U|L)?R$/ &&
                           match(rest, /^"[^ ()\\]*\(/)) {
                    # A raw string: it ends at )delimiter".
                    raw_end = ")" substr(rest, 2, RLENGTH - 2) "\""
                    rest = substr(rest, RLENGTH + 1)
                } else if (c == "\"" ? match(rest, /^"([^"\\]|\\.)*"/) \
                                     : match(rest, /^'\''([^'\''\\]|\\.)*'\''/)) {
                    out = out c c
                    rest = substr(rest, RLENGTH + 1)
                } else {
                    # Not closed on its line: the rest of the line is its text.
                    return out c c
                }
            }
            return out
        }
        BEGIN {
            file = ENVIRON["file"]
            word = "(^|[^A-Za-z0-9_])(processEvents|QEventLoop|QSignalSpy|qWait(For[A-Za-z0-9_]*)?"
            word = word (posted ? "|sendPostedEvents" : "") ")([^A-Za-z0-9_]|$)"
            boxes = "(^|[^A-Za-z0-9_])exec[ \t]*\\(|Q(Input|File|Color|Font)Dialog[ \t]*::[ \t]*get|"
            boxes = boxes "QMessageBox[ \t]*::[ \t]*(warning|information|critical|question|about)"
            # A box class that ends a line, with or without its ::, is read
            # with the next line of code, where the call goes on.
            box_end = "Q((Input|File|Color|Font)Dialog|MessageBox)[ \t]*(::[ \t]*)?$"
        }
        {
            code = code_of($0)
            if (code ~ word || (box && (tail code) ~ boxes)) {
                printf "%s:%d: %s\n", file, FNR, $0
                bad = 1
            }
            if (code !~ /^[ \t]*$/)
                tail = match(code, box_end) ? substr(code, RSTART) : ""
        }
        END { exit bad }' <"$f"; then
        status=1
    fi
done
if [ "$status" -ne 0 ]; then
    echo "The event loop is run outside the clock's door (platform/time): use" >&2
    echo "platform::passEvents() or a wait on platform::clock(), and boxes through" >&2
    echo "platform::Dialogs." >&2
fi
exit "$status"
