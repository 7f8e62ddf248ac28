#!/usr/bin/python3
"""The editor's main path as a screen reader's user takes it, through AT-SPI:
agree to the disclaimer, read the piece in the editor, type a mistake, and
read the status bar's LINE:COLUMN message.
Usage: atspi_editor.py KESTRUNE PIECE.mml (under X with an AT-SPI bus)."""
import os
import subprocess
import sys
import time

import pyatspi


app_process = None


def wait_for(find, seconds=30.0):
    end = time.time() + seconds
    while time.time() < end:
        found = find()
        if found is not None:
            return found
        # A window that has died will never answer: say so now, not later.
        if app_process is not None and app_process.poll() is not None:
            fail("the program ended with status %d" % app_process.returncode)
        time.sleep(0.1)
    return None


def descendants(node):
    try:
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is None:
                continue
            yield child
            yield from descendants(child)
    except Exception:
        return


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name.lower() == name:
            return app
    return None


def find_named(root, name, role=None):
    for node in descendants(root):
        if node.name == name and (role is None or node.getRole() == role):
            return node
    return None


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    global app_process
    program, piece = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    app_process = subprocess.Popen([program, piece], env=env)
    try:
        app = wait_for(lambda: find_app("kestrune"))
        if app is None:
            fail("the program never showed itself on the accessibility bus")
        yes = wait_for(lambda: find_named(app, "はい(Y)", pyatspi.ROLE_PUSH_BUTTON)
                       or find_named(app, "はい", pyatspi.ROLE_PUSH_BUTTON))
        if yes is None:
            fail("no はい button in the disclaimer")
        yes.queryAction().doAction(0)

        editor = wait_for(lambda: find_named(app, "MMLエディタ"))
        if editor is None:
            fail("no editor named MMLエディタ")
        shown = wait_for(lambda: text_of(editor) or None) or ""
        if not shown.startswith("#TITLE"):
            fail("the editor does not hold the piece: %r" % shown[:40])

        status = find_named(app, "チェックの結果")
        if status is None:
            fail("no status bar label named チェックの結果")
        # A mistake at the end of the third line: "q" is no command.
        lines = shown.split("\n")
        at = len(lines[0]) + 1 + len(lines[1]) + 1 + len(lines[2])
        editor.queryEditableText().insertText(at, " q", 2)
        message = wait_for(lambda: status.description or None, 15)
        expected = "3:%d " % (len(lines[2]) + 2)
        if message is None or not message.startswith(expected):
            fail("the status bar says %r, not %r..." % (message, expected))
        print("ok: " + message)
    finally:
        app_process.kill()
        app_process.wait()


main()
