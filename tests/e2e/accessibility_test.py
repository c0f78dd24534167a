"""The window through the accessibility bus, as a screen reader meets it.

Started by accessibility_test.sh inside a display, session bus and
accessibility bus of its own:  accessibility_test.py PROGRAM

Checks that every control says what it is (a name of its own, or for a combo
box the label that names it), that the captions are the window's own, that
the chart is a chart with a name and a description of its latest point, and
that the keyboard zooms, pans and unzooms the chart while it has the focus.
"""

import re
import subprocess
import sys
import time

import pyatspi

PROGRAM = sys.argv[1]
TITLE = "TARVO CPU Speed"
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def wait_for(what, probe, seconds=30.0):
    """probe() until it gives something true; None after `seconds`."""
    end = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception:  # the tree changes under us while the window starts
            value = None
        if value:
            return value
        if time.monotonic() > end:
            fail("timed out waiting for " + what)
            return None
        time.sleep(0.2)


def walk(node, inside_combo=False):
    """Every node below `node`, with whether it lies inside a combo box."""
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        yield child, inside_combo
        yield from walk(child, inside_combo or child.getRole() == pyatspi.ROLE_COMBO_BOX)


def window_of_program():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None:
            continue
        for child_index in range(app.childCount):
            window = app.getChildAtIndex(child_index)
            if window is not None and window.name.startswith(TITLE):
                return window
    return None


def labelled_by(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


ROLE_NAMES = {pyatspi.ROLE_PUSH_BUTTON: "push button", pyatspi.ROLE_CHECK_BOX: "check box",
              pyatspi.ROLE_SLIDER: "slider", pyatspi.ROLE_TEXT: "text", pyatspi.ROLE_CHART: "chart",
              pyatspi.ROLE_STATUS_BAR: "status bar", pyatspi.ROLE_LABEL: "label"}


def nodes(window, role, name=None):
    return [n for n, _ in walk(window) if n.getRole() == role and (name is None or n.name == name)]


def the(window, role, name):
    found = nodes(window, role, name)
    if len(found) != 1:
        fail("expected one %s named %r, found %d" % (ROLE_NAMES.get(role, role), name, len(found)))
        return None
    return found[0]


# The chart's description ends "In view: <bottom> LOW to HIGH, <left> LOW to HIGH.".
IN_VIEW = re.compile(r"In view: .* (-?[\d.]+) to (-?[\d.]+), MHz (-?[\d.]+) to (-?[\d.]+)\.$")


def view_of(chart):
    match = IN_VIEW.search(chart.description)
    if not match:
        return None
    return tuple(float(x) for x in match.groups())


def press(keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def after_key(chart, keysym, before, what):
    """Presses the key and returns the chart's new view (x0, x1, y0, y1)."""
    press(keysym)
    return wait_for(what, lambda: (v := view_of(chart)) and v != before and v, seconds=10.0)


def main():
    program = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL)
    try:
        window = wait_for("the window on the accessibility bus", window_of_program)
        if window is None:
            return
        chart = wait_for("the chart's first point",
                         lambda: next((n for n in nodes(window, pyatspi.ROLE_CHART)
                                       if "latest" in n.description), None))
        if chart is None:
            return
        check_names(window)
        check_chart(window, chart)
        check_keyboard(chart)
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()


def check_names(window):
    # Controls that a user works: each says what it is. Combo boxes are
    # announced by their label on Linux (the toolkit gives their text as
    # their name), so for them the label counts.
    controls = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_SLIDER, pyatspi.ROLE_COMBO_BOX,
                pyatspi.ROLE_TEXT, pyatspi.ROLE_CHART, pyatspi.ROLE_STATUS_BAR)
    for node, inside_combo in walk(window):
        role = node.getRole()
        if role not in controls or inside_combo:
            continue
        if role == pyatspi.ROLE_COMBO_BOX:
            if not labelled_by(node):
                fail("combo box %r has no label" % node.name)
        elif not re.search(r"[A-Za-z<>]", node.name):
            fail("%s has no name saying what it is (%r)" % (node.getRoleName(), node.name))

    # The names of our own, and the captions and texts as the window has them.
    named = [
        (pyatspi.ROLE_SLIDER, "Sample time"),
        (pyatspi.ROLE_TEXT, "Tick count"),
        (pyatspi.ROLE_CHART, "CPU clock speed chart"),
        (pyatspi.ROLE_PUSH_BUTTON, "Scroll chart left"),
        (pyatspi.ROLE_PUSH_BUTTON, "Scroll chart right"),
        (pyatspi.ROLE_PUSH_BUTTON, "About the core clock"),
        (pyatspi.ROLE_STATUS_BAR, "Status"),
    ]
    captions = [(pyatspi.ROLE_PUSH_BUTTON, c) for c in ("Save", "Save Graph", "Caveat", "Get CPU Speed", "Start",
                                                        "Set", "Start Logging", "Save Log File")]
    captions += [(pyatspi.ROLE_CHECK_BOX, c) for c in ("Realtime CPU Clock", "Graph", "Get Cpu Speed", "VIA")]
    captions += [(pyatspi.ROLE_LABEL, c) for c in ("Sample time (0.1-10s):", "1s", "Update Period (s):", "Hide:",
                                                   "Set VIA CPU Clock Ratio (needs ZedUvari in directory):")]
    for role, name in named + captions:
        the(window, role, name)

    ticks = the(window, pyatspi.ROLE_TEXT, "Tick count")
    if ticks is not None and ticks.queryText().getText(0, -1) != "Ticks":
        fail("the tick box's text is not \"Ticks\"")
    slider = the(window, pyatspi.ROLE_SLIDER, "Sample time")
    if slider is not None and labelled_by(slider) != ["Sample time (0.1-10s):"]:
        fail("the track bar is labelled by %r" % labelled_by(slider))

    combos = nodes(window, pyatspi.ROLE_COMBO_BOX)
    labels = sorted(name for combo in combos for name in labelled_by(combo))
    if labels != ["Set VIA CPU Clock Ratio (needs ZedUvari in directory):", "Update Period (s):"]:
        fail("the combo boxes are labelled by %r" % labels)


def check_chart(window, chart):
    if chart.name != "CPU clock speed chart":
        fail("the chart is named %r" % chart.name)
    pattern = (r"^CPU Clock Speed: latest \d+ MHz at \d+\. "
               r"In view: Sample number x 1 second\(s\) 0 to 60, MHz 0 to \d+\.$")
    if not re.match(pattern, chart.description):
        fail("the chart's description is %r" % chart.description)
    # The description follows the points: a later point is described.
    first = chart.description
    wait_for("a newer point in the chart's description", lambda: chart.description != first, seconds=15.0)


def check_keyboard(chart):
    if not chart.getState().contains(pyatspi.STATE_FOCUSABLE):
        fail("the chart cannot take the focus")
    component = chart.queryComponent()
    if not component.grabFocus():
        fail("the chart does not take the focus")
        return
    if not wait_for("the chart's focus", lambda: chart.getState().contains(pyatspi.STATE_FOCUSED), 10.0):
        return
    x0, x1, y0, y1 = view_of(chart)

    # + zooms in on the middle: both ranges halve.
    view = after_key(chart, 0x2B, (x0, x1, y0, y1), "+ to zoom in")  # plus
    if view is None:
        return
    if (view[1] - view[0], view[3] - view[2]) != ((x1 - x0) / 2, (y1 - y0) / 2) or view[0] + view[1] != x0 + x1:
        fail("+ made the view %r out of %r" % (view, (x0, x1, y0, y1)))
    zoomed = view

    # Right pans to later points by a tenth of the width; Up to higher values.
    view = after_key(chart, 0xFF53, zoomed, "Right to pan")  # Right
    if view is None:
        return
    step = (zoomed[1] - zoomed[0]) / 10
    if abs(view[0] - (zoomed[0] + step)) > 0.01 or abs(view[1] - (zoomed[1] + step)) > 0.01:
        fail("Right made the view %r out of %r" % (view, zoomed))
    panned = view
    view = after_key(chart, 0xFF52, panned, "Up to pan")  # Up
    if view is None:
        return
    if not view[2] > panned[2]:
        fail("Up made the view %r out of %r" % (view, panned))

    # - zooms out: both ranges double.
    before = view
    view = after_key(chart, 0x2D, before, "- to zoom out")  # minus
    if view is None:
        return
    if abs((view[1] - view[0]) - 2 * (before[1] - before[0])) > 0.01:
        fail("- made the view %r out of %r" % (view, before))

    # 0 unzooms: the bottom axis covers the points, from the first.
    view = after_key(chart, 0x30, view, "0 to unzoom")  # 0
    if view is not None and view[0] != 0:
        fail("0 made the view %r" % (view,))


main()
if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("accessibility: all checks passed")
