"""The window through the accessibility bus, as a screen reader meets it.

Started by accessibility_test.sh inside a display, session bus and
accessibility bus of its own:  accessibility_test.py PROGRAM

Checks that every control says what it is (a name of its own, or for a combo
box the label that names it), that the captions are the window's own, that
the chart is a chart with a name and a description of its latest point, and
that the keyboard zooms, pans and unzooms the chart while it has the focus.
Then the core-clock window, opened by Ctrl+K, closed by Esc and opened again
by the "About the core clock" button's action: every control says what it is
and its chart names each CPU's latest figure and the range in view.
"""

import os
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


def top_level_windows():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None:
            continue
        for child_index in range(app.childCount):
            window = app.getChildAtIndex(child_index)
            if window is not None:
                yield window


def window_of_program():
    return next((w for w in top_level_windows() if w.name.startswith(TITLE)), None)


def shown_window(title):
    """The program's window of that title while it is shown, or None."""
    return next((w for w in top_level_windows()
                 if w.name == title and w.getState().contains(pyatspi.STATE_SHOWING)), None)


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


CONTROL_MASK = 1 << 2


def press_with_ctrl(keysym):
    """Presses the key while Ctrl is held (locked for the one key)."""
    pyatspi.Registry.generateKeyboardEvent(CONTROL_MASK, None, pyatspi.KEY_LOCKMODIFIERS)
    try:
        press(keysym)
    finally:
        pyatspi.Registry.generateKeyboardEvent(CONTROL_MASK, None, pyatspi.KEY_UNLOCKMODIFIERS)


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
        check_core_clock_window(window)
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


CORE_CLOCK_TITLE = "Core clock"


def check_core_clock_window(window):
    # Ctrl+K from the main window (its chart has the focus) opens it.
    press_with_ctrl(0x6B)  # k
    core = wait_for("the core-clock window after Ctrl+K", lambda: shown_window(CORE_CLOCK_TITLE), 15.0)
    if core is None:
        return
    check_core_clock_names(core)
    check_core_clock_chart(core)

    # Esc closes it; the main window's button opens it again, through its action.
    press(0xFF1B)  # Escape
    wait_for("the core-clock window to close on Esc", lambda: shown_window(CORE_CLOCK_TITLE) is None, 10.0)
    about = the(window, pyatspi.ROLE_PUSH_BUTTON, "About the core clock")
    if about is None:
        return
    about.queryAction().doAction(0)
    core = wait_for("the core-clock window from its button", lambda: shown_window(CORE_CLOCK_TITLE), 15.0)
    if core is None:
        return
    # Pause's action pauses, and the button is announced by its new caption.
    pause = the(core, pyatspi.ROLE_PUSH_BUTTON, "Pause")
    if pause is None:
        return
    pause.queryAction().doAction(0)
    wait_for("the Pause button renamed Resume", lambda: pause.name == "Resume", 10.0)
    pause.queryAction().doAction(0)
    wait_for("the Resume button renamed Pause", lambda: pause.name == "Pause", 10.0)


def check_core_clock_names(core):
    # Every control says what it is (the parts of the table are its own).
    controls = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_CHART, pyatspi.ROLE_TABLE)
    for node, _ in walk(core):
        if node.getRole() not in controls:
            continue
        parent = node.parent
        if parent is not None and parent.getRole() == pyatspi.ROLE_TABLE:
            continue
        if not re.search(r"[A-Za-z]", node.name):
            fail("%s of the core-clock window has no name saying what it is (%r)"
                 % (node.getRoleName(), node.name))
    named = [(pyatspi.ROLE_CHART, "Core clock chart"), (pyatspi.ROLE_TABLE, "Core clock of each CPU"),
             (pyatspi.ROLE_TEXT, "About the core clock")]
    named += [(pyatspi.ROLE_PUSH_BUTTON, c) for c in ("Pause", "Save...", "Close")]
    for role, name in named:
        the(core, role, name)
    # A row for each CPU this program may run on, at least.
    table = the(core, pyatspi.ROLE_TABLE, "Core clock of each CPU")
    if table is not None:
        cpus = len(os.sched_getaffinity(0))
        wait_for("a row of the table for every CPU", lambda: table.queryTable().nRows >= cpus, 30.0)


def check_core_clock_chart(core):
    chart = the(core, pyatspi.ROLE_CHART, "Core clock chart")
    if chart is None:
        return
    # Each CPU this program may run on, with its latest figure, once each has one.
    cpus = sorted(os.sched_getaffinity(0))
    described = wait_for("every CPU's latest figure in the chart's description",
                         lambda: all(re.search(r"CPU %d( \(band: [^)]*\))? latest " % cpu, chart.description)
                                     for cpu in cpus)
                         and chart.description, 30.0)
    if described is None:
        return
    # The lines: the counter rate, each CPU's (named with what its band shows), and the kernel's
    # figure of a CPU where it has one.
    pattern = (r"^Core clock by CPU: ((Counter rate|CPU \d+ \(band: 10-90 % of the last 60 s\)|"
               r"CPU \d+, the kernel's figure) latest [\d.]+ MHz "
               r"at [\d.]+(, |\. ))+In view: Seconds since the start -?[\d.]+ to [\d.]+, MHz [\d.]+ to [\d.]+\.$")
    if not re.match(pattern, described):
        fail("the core-clock chart's description is %r" % described)
    for cpu in cpus:
        match = re.search(r"CPU %d \(band: [^)]*\) latest ([\d.]+) MHz" % cpu, described)
        if match and not 1 <= float(match.group(1)) <= 100000:
            fail("CPU %d's latest figure is %s MHz" % (cpu, match.group(1)))


main()
if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("accessibility: all checks passed")
