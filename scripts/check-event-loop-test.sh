#!/usr/bin/env bash
# The event-loop check on planted trees, inside a git checkout and outside one:
# each way into the loop fails, naming its file and line; each harmless mention
# passes; a check that cannot list the files fails rather than passing on
# nothing; and the real tree passes outside git too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

# A tree with the check and the repository's ignore rules; `quiet` adds a file
# with nothing to say, so that the tree holds C++ code.
new_tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/scripts"
    cp "$here/check-event-loop.sh" "$work/tree/scripts/"
    cp "$root/.gitignore" "$work/tree/"
    if [ "${1:-}" = quiet ]; then
        mkdir -p "$work/tree/shell"
        echo 'int quiet();' >"$work/tree/shell/Quiet.h"
    fi
}

in_git() {
    git -C "$work/tree" init -q
    git -C "$work/tree" add -A
}

# The check's status; what it said is in $work/said.
run_check() {
    local status=0
    (cd "$work/tree" && PATH="${check_path:-$PATH}" bash scripts/check-event-loop.sh) \
        >"$work/said" 2>&1 || status=$?
    echo "$status"
}

# A failed case says what the check said; -v tells the passed ones too.
verdict() {
    local what=$1 ok=$2
    if [ "$ok" = yes ]; then
        passes=$((passes + 1))
        [ "${verbose:-}" = 1 ] && echo "ok    $what"
    else
        echo "FAIL  $what"
        sed 's/^/      /' "$work/said"
        failures=$((failures + 1))
    fi
    return 0
}
[ "${1:-}" = -v ] && verbose=1


# Whether the check named PATH:LINE, taken as plain text (a name may hold a
# backslash or other signs a pattern would read).
said_names() {
    local l
    while IFS= read -r l; do
        [[ $l == "$1:$2: "* ]] && return 0
    done <"$work/said"
    return 1
}

# plant WHAT PATH LINE: the text on stdin planted at PATH, checked outside git
# and in git. LINE 0: a harmless mention, the check passes; otherwise the
# check fails and names PATH:LINE.
plant() {
    local what=$1 path=$2 line=$3 text
    text=$(cat)
    for where in "outside git" "in git"; do
        new_tree quiet
        mkdir -p "$work/tree/$(dirname "$path")"
        printf '%s\n' "$text" >"$work/tree/$path"
        [ "$where" = "in git" ] && in_git
        local status ok=no
        status=$(run_check)
        if [ "$line" = 0 ]; then
            [ "$status" = 0 ] && ok=yes
        elif [ "$status" = 1 ] && said_names "$path" "$line"; then
            ok=yes
        fi
        verdict "$what ($where)" "$ok"
    done
}

# Ways into the event loop.
plant "processEvents" camera/Way.cpp 2 <<'EOF'
void f() {
    QCoreApplication::processEvents();
}
EOF
plant "a loop of its own" capture/Way.cpp 1 <<'EOF'
void f() { QEventLoop loop; }
EOF
plant "sendPostedEvents" focus/Way.cpp 1 <<'EOF'
void f() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
EOF
# A spy's wait runs a loop of its own: the spy is named where it is made.
plant "QSignalSpy's wait" sky/Way.cpp 2 <<'EOF'
bool f(QTimer& t) {
    QSignalSpy spy(&t, &QTimer::timeout);
    return spy.wait(100);
}
EOF
plant "QTest's wait" sky/Wait.cpp 1 <<'EOF'
void f() { QTest::qWait(100); }
EOF
plant "a dialog's own exec, unqualified" cables/PortDialog.cpp 2 <<'EOF'
int PortDialog::ask() {
    return exec ();
}
EOF
plant "a box's exec" display/Way.cpp 3 <<'EOF'
void f() {
    QMessageBox box;
    box.exec();
}
EOF
plant "a menu's exec" display/Menu.cpp 1 <<'EOF'
void f(QMenu* menu) { menu->exec(QCursor::pos()); }
EOF
plant "a dialog's exec, qualified" display/Base.cpp 1 <<'EOF'
int Mine::exec() { return QDialog::exec(); }
EOF
plant "a static box" shell/Box.cpp 1 <<'EOF'
void f() { QMessageBox::warning(nullptr, "a", "b"); }
EOF
plant "a header .hpp" image/Way.hpp 1 <<'EOF'
inline void f() { QCoreApplication::processEvents(); }
EOF
plant "a source .cc" image/Way.cc 1 <<'EOF'
void f() { QCoreApplication::processEvents(); }
EOF
plant "a source .cxx" image/Way.cxx 1 <<'EOF'
void f() { QCoreApplication::processEvents(); }
EOF
plant "a header .hh" image/Way.hh 1 <<'EOF'
inline void f() { QCoreApplication::processEvents(); }
EOF
plant "a source .hxx" image/Way.hxx 1 <<'EOF'
inline void f() { QCoreApplication::processEvents(); }
EOF
plant "inline definitions .inl" image/Way.inl 1 <<'EOF'
inline void f() { QCoreApplication::processEvents(); }
EOF
plant "inline definitions .ipp" image/Way.ipp 1 <<'EOF'
inline void f() { QCoreApplication::processEvents(); }
EOF
plant "QTest's wait for a window" sky/Window.cpp 1 <<'EOF'
bool f(QWidget& w) { return QTest::qWaitForWindowExposed(&w); }
EOF
plant "a static box with blanks around ::" shell/Blanks.cpp 1 <<'EOF'
void f() { QMessageBox :: warning(nullptr, "a", "b"); }
EOF
plant "a file box with blanks around ::" shell/FileBlanks.cpp 1 <<'EOF'
QString f() { return QFileDialog ::getOpenFileName(nullptr); }
EOF
plant "a static box split after ::" shell/Split.cpp 3 <<'EOF'
void f() {
    QMessageBox::
        critical(nullptr, "a", "b");
}
EOF
plant "a static box split before ::" shell/SplitBefore.cpp 3 <<'EOF'
void f() {
    QMessageBox
        ::question(nullptr, "a", "b");
}
EOF
plant "a file named with letters beyond ASCII" camera/Étoile.cpp 1 <<'EOF'
void f() { QCoreApplication::processEvents(); }
EOF
plant "a file named with a backslash" camera/Back\\slash.cpp 1 <<'EOF'
void f() { QCoreApplication::processEvents(); }
EOF
plant "a file named like an awk assignment" Way=Old.cpp 1 <<'EOF'
void f() { QCoreApplication::processEvents(); }
EOF
plant "code after a // inside a string" shell/Url.cpp 1 <<'EOF'
QString f() { const QString u = "http://example.org"; qApp->processEvents(); return u; }
EOF
plant "code after a character that is a double quote" shell/Quote.cpp 1 <<'EOF'
char f() { const char q = '"'; qApp->processEvents(); return q; }
EOF
plant "code after a raw string holding quotes and //" shell/Raw.cpp 1 <<'EOF'
auto f() { auto s = R"x(a "b" // c)x"; qApp->processEvents(); return s; }
EOF
plant "code after a block comment on the same line" shell/After.cpp 1 <<'EOF'
void f() { /* let it run */ qApp->processEvents(); }
EOF
plant "code on the line a block comment ends" shell/Ends.cpp 3 <<'EOF'
void f() {
    /* a comment
       over lines */ qApp->processEvents();
}
EOF
plant "code after a number with digit separators" shell/Digits.cpp 1 <<'EOF'
void f() { int ms = 30'000; qApp->processEvents(); (void)ms; }
EOF
plant "processEvents beside the deferred deletes at the end" platform/core/ApplicationEnd.cpp 1 <<'EOF'
void f() { QCoreApplication::processEvents(); }
EOF

# Harmless mentions.
plant "in a line comment" camera/Note.cpp 0 <<'EOF'
// processEvents, QEventLoop, sendPostedEvents, QSignalSpy::wait and exec() are not used here.
int f();
EOF
plant "in a block comment over lines" camera/Block.cpp 0 <<'EOF'
/*
 * No processEvents() here, nor a QEventLoop, nor box.exec(): the clock's door
 * runs them. QMessageBox::warning is for the dialog services.
 */
int f(); /* exec() */ int g();
EOF
plant "in strings" camera/Text.cpp 0 <<'EOF'
void f() { log("processEvents() and exec() are not called"); log("a \" QEventLoop"); }
void g() { log("//"); log("sendPostedEvents"); char c = '\''; (void)c; }
EOF
plant "in a raw string over lines" camera/Raw.cpp 0 <<'EOF'
const char* text = R"(
  QCoreApplication::processEvents(); box.exec();
)";
EOF
plant "names that only contain the words" camera/Names.cpp 0 <<'EOF'
void f() { execute(); QEventLoopLocker lock; int processEventsCount = 0; reexec(); }
EOF
plant "a harmless file named beyond ASCII" camera/Ciel-été.cpp 0 <<'EOF'
int f();
EOF
plant "a box's name alone, then the call on the next line" shell/NotSplit.cpp 0 <<'EOF'
using Box = QMessageBox;
void warning(int);
EOF
plant "main's own loop" app/main.cpp 0 <<'EOF'
int main(int argc, char** argv) { QApplication app(argc, argv); return app.exec(); }
EOF
plant "the deferred deletes at the application's end" platform/core/ApplicationEnd.cpp 0 <<'EOF'
void f() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
EOF
plant "the dialog services' boxes" platform/os/Dialogs.cpp 0 <<'EOF'
int f(QMessageBox& box) { return box.exec(); }
EOF
plant "the clock's door" platform/time/Clock.cpp 0 <<'EOF'
void passEvents() { QCoreApplication::processEvents(); }
EOF
plant "a test" camera/tests/WindowTest.cpp 0 <<'EOF'
void f() { QCoreApplication::processEvents(); }
EOF
plant "a build folder" build/asan/Generated.cpp 0 <<'EOF'
void f() { QCoreApplication::processEvents(); }
EOF

# Listing the files.
# A file deleted but not yet staged is no longer code to read.
new_tree quiet
mkdir -p "$work/tree/camera"
echo 'void f() { QCoreApplication::processEvents(); }' >"$work/tree/camera/Gone.cpp"
in_git
rm "$work/tree/camera/Gone.cpp"
status=$(run_check)
[ "$status" = 0 ] && ok=yes || ok=no
verdict "a file deleted but not yet staged is passed by" "$ok"
new_tree
status=$(run_check)
[ "$status" = 2 ] && grep -q "no C++ source files" "$work/said" && ok=yes || ok=no
verdict "a tree without C++ files fails" "$ok"
new_tree quiet
mkdir -p "$work/bin"
cat >"$work/bin/git" <<'EOF'
#!/bin/sh
# A git that finds the checkout but cannot list it.
case "$1" in
    rev-parse) pwd ;;
    *) echo "fatal: index file corrupt" >&2; exit 128 ;;
esac
EOF
chmod +x "$work/bin/git"
status=$(check_path="$work/bin:$PATH" run_check)
[ "$status" = 2 ] && grep -q "could not be listed" "$work/said" && ok=yes || ok=no
verdict "a git that cannot list the files fails" "$ok"

# The real tree, outside git.
new_tree
tar -C "$root" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$work/tree" -xf -
cp "$here/check-event-loop.sh" "$work/tree/scripts/"
status=$(run_check)
[ "$status" = 0 ] && ok=yes || ok=no
verdict "the real tree passes" "$ok"

if [ "$failures" -ne 0 ]; then
    echo "Event-loop check: $failures of $((failures + passes)) planted cases failed" >&2
    exit 1
fi
echo "Event-loop check: all $passes planted cases passed"
