#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# What a screen reader sees of the running browser, read through AT-SPI as Orca reads it:
#   atspi-check.py HANDSHAKE-FOLDER ROW-NAME NEXT-NAME
# Listens first, then writes HANDSHAKE-FOLDER/ready and waits for the browser's pid in
# HANDSHAKE-FOLDER/pid: a program that starts before the listener is known may never learn that
# anyone listens, and tell no changes.
# The list is named and holds the rows; Return on ROW-NAME opens a frame named by it holding the
# photo, named and placed ("2 of 3"); a zoom and a step to NEXT-NAME are told as they happen; Back
# and Exit are pressed through AT-SPI's action interface. Keys go in through xdotool, as a
# keyboard's would. Exit status 0 when everything held; the caller checks the program ended.
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

handshake, row_name, next_name = sys.argv[1], sys.argv[2], sys.argv[3]
events = []


def on_event(event):
    try:
        events.append((event.type, event.source.name, event.source.getRole()))
    except Exception as error:  # the source may be gone by now
        events.append((event.type, None, None))
        print(f"note: {event.type} from a source that cannot be read: {error}", file=sys.stderr)


pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name",
                                       "object:property-change:accessible-description")


def read_pid():
    try:
        with open(f"{handshake}/pid") as f:
            text = f.read().strip()
        return int(text) if text.isdigit() else None
    except (OSError, ValueError):
        return None


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def step(message):
    print(f"-- {message}", file=sys.stderr)


def within(seconds, probe):
    """Polls probe, handing AT-SPI's events their turn, until it gives something true."""
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        try:
            found = probe()
        except Exception:  # objects come and go while windows open and close
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def walk(node, depth=0):
    if node is None or depth > 12:
        return
    yield node
    for child in node:
        yield from walk(child, depth + 1)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def find(root, role, name=None):
    for node in walk(root):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def frame(name):
    app = application()
    if app is None:
        return None
    for child in app:
        if child.getRole() == pyatspi.ROLE_FRAME and child.name == name:
            return child
    return None


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "50", *names], check=True)


def press(node, action="Press"):
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) == action:
            actions.doAction(i)
            return
    fail(f"'{node.name}' offers no '{action}' action: "
         f"{[actions.getName(i) for i in range(actions.nActions)]}")


# The listener's registration is known to the registry once it has answered a call.
pyatspi.Registry.getDesktop(0).childCount
open(f"{handshake}/ready", "w").close()
pid = within(30, read_pid)
if pid is None:
    fail("the browser's pid never came")

step("the browser's frame, its list named Photos, a row per photo named by its file")
browser = within(20, lambda: frame("Snapdeck"))
if browser is None:
    fail("no frame named Snapdeck among the program's accessible objects")
photos = within(10, lambda: find(browser, pyatspi.ROLE_LIST, "Photos"))
if photos is None:
    names = [(n.getRoleName(), n.name) for n in walk(browser)][:20]
    fail(f"no list named Photos in the frame: {names}")
rows = [child.name for child in photos if child.getRole() == pyatspi.ROLE_LIST_ITEM]
for name in (row_name, next_name):
    if name not in rows:
        fail(f"no row named {name}: {rows[:10]}")
index = rows.index(row_name)

step(f"Return on the row {row_name} opens a frame named by it, holding the photo")


def focused_row():
    for child in photos:
        if child.getState().contains(pyatspi.STATE_FOCUSED):
            return child.name
    return None


if within(10, focused_row) is None:
    fail("no row has the focus")
for _ in range(len(rows)):
    if focused_row() == row_name:
        break
    key("Down")
    within(2, lambda: focused_row() is not None)
if within(5, lambda: focused_row() == row_name) is None:
    fail(f"the focus is on {focused_row()}, not on {row_name}")
key("Return")
window = within(15, lambda: frame(row_name))
if window is None:
    fail(f"no frame named {row_name} after Return")
photo = within(10, lambda: find(window, pyatspi.ROLE_IMAGE))
if photo is None:
    fail(f"the frame {row_name} holds no image: {[(n.getRoleName(), n.name) for n in walk(window)]}")
if photo.name != row_name:
    fail(f"the photo is named '{photo.name}', not {row_name}")
place = f"{index + 1} of {len(rows)}"
if photo.description != place:
    fail(f"the photo says '{photo.description}', not '{place}'")

step("a zoom is told, and said in the description")
events.clear()
key("plus")
zoomed = re.compile(re.escape(place) + r", zoomed in [0-9.]+ times$")
if within(10, lambda: zoomed.match(photo.description)) is None:
    fail(f"zoomed in, the photo says '{photo.description}'")
if within(5, lambda: any(e[0].endswith("accessible-description") and e[2] == pyatspi.ROLE_IMAGE
                         for e in events)) is None:
    fail(f"no description change was told for the zoom: {events}")
key("0")
if within(10, lambda: photo.description == place) is None:
    fail(f"back at the fit, the photo says '{photo.description}'")

step(f"the next photo, {next_name}, is told by name and place")
events.clear()
key("Right")
next_place = f"{rows.index(next_name) + 1} of {len(rows)}"
if within(10, lambda: photo.name == next_name and photo.description == next_place) is None:
    fail(f"after Right the photo is '{photo.name}', '{photo.description}'")
if within(5, lambda: any(e[0].endswith("accessible-name") and e[1] == next_name for e in events)) is None:
    fail(f"no name change was told for the step: {events}")

step("Back, pressed through AT-SPI, closes the photo's frame")
window = within(5, lambda: frame(next_name))
back = within(5, lambda: find(window, pyatspi.ROLE_MENU_ITEM, "Back"))
if back is None:
    fail("no Back in the photo's frame")
press(back)
if within(10, lambda: frame(next_name) is None) is None:
    fail("the photo's frame is still there after Back")

step("Exit, pressed through AT-SPI")
exit_key = within(5, lambda: find(browser, pyatspi.ROLE_MENU_ITEM, "Exit"))
if exit_key is None:
    fail("no Exit in the browser's frame")
press(exit_key)
print("PASS: the screen reader's view")
