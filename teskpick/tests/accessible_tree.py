#!/usr/bin/env python3
"""What a screen reader finds of the picker, read through AT-SPI with pyatspi.

  accessible_tree.py bus          waits for the accessibility bus of the session; prints
                                  its address
  accessible_tree.py tree         prints every object of the application on that bus, one
                                  line each: role, name and the states a test looks at,
                                  separated by tabs
  accessible_tree.py press NAME   does the first action (a click) of the toggle button
                                  named NAME

Exit status 2 when the accessibility bus does not answer, 3 when no application (or no
such button) appears on it within a few seconds: a test reading nothing must fail, not
pass.
"""

import os
import sys
import time

from gi.repository import Gio, GLib

WAIT_SECONDS = 10
# The states that say what a row or chip is at the moment, in the order printed.
STATES = ("pressed", "selected")


def fail(status, message):
    print(f"accessible_tree: {message}", file=sys.stderr)
    sys.exit(status)


def accessibility_bus_address():
    """Asks the launcher on the session bus (org.a11y.Bus) where the accessibility bus is,
    as GTK does. A launcher is never started from here: the test starts its own."""
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    except GLib.Error as failure:
        fail(2, f"no session bus to find the accessibility bus on: {failure.message}")
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        try:
            reply = session.call_sync(
                "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                GLib.VariantType("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 2000, None)
            address = reply.unpack()[0]
            if address:
                return address
            error = "an empty address"
        except GLib.Error as failure:
            error = failure.message
        if time.monotonic() > deadline:
            fail(2, f"the accessibility bus did not start: {error}")
        time.sleep(0.1)


def applications(pyatspi):
    desktop = pyatspi.Registry.getDesktop(0)
    return [app for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
            if app is not None and app.childCount > 0]


def walk(accessible):
    yield accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def line(pyatspi, accessible):
    state = accessible.getState()
    held = {"pressed": pyatspi.STATE_PRESSED, "selected": pyatspi.STATE_SELECTED}
    states = ",".join(name for name in STATES if state.contains(held[name]))
    name = (accessible.name or "").replace("\n", "\\n")
    return f"{accessible.getRoleName()}\t{name}\t{states}"


def main(argv):
    if len(argv) < 2 or argv[1] not in ("bus", "tree", "press"):
        fail(64, "usage: accessible_tree.py bus | tree | press NAME")
    address = accessibility_bus_address()
    if argv[1] == "bus":
        print(address)
        return 0
    # pyatspi connects when imported: to the bus just found, and no other.
    os.environ["AT_SPI_BUS_ADDRESS"] = address
    import pyatspi

    deadline = time.monotonic() + WAIT_SECONDS
    while not (found := applications(pyatspi)):
        if time.monotonic() > deadline:
            fail(3, "no application appeared on the accessibility bus")
        time.sleep(0.1)

    if argv[1] == "tree":
        for app in found:
            for accessible in walk(app):
                print(line(pyatspi, accessible))
        return 0

    wanted = argv[2] if len(argv) > 2 else ""
    while True:
        for app in applications(pyatspi):
            for accessible in walk(app):
                if accessible.getRole() == pyatspi.ROLE_TOGGLE_BUTTON and accessible.name == wanted:
                    accessible.queryAction().doAction(0)
                    return 0
        if time.monotonic() > deadline:
            fail(3, f"no toggle button named {wanted!r}")
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
