"""Finds an element of a running program's window in the session's accessibility tree.

    accessible.py PID NAME [STATE]

Looks, among the elements the program PID shows, for the first one named NAME (its accessible
name, as a screen reader reads it). Prints the point at its middle, in the coordinates of the
page the window shows, as "X Y". With STATE (a state such as focused or expanded) the element
must also be in that state; STATE all-selected asks for a text field whose whole text is selected.
Exits 1 when no such element is showing, so a caller can poll.
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

WINDOW = Atspi.CoordType.WINDOW


def elements(node, depth=0):
    yield node
    if depth > 60:
        return
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            yield from elements(child, depth + 1)


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def all_selected(node):
    length = node.get_character_count()
    if length <= 0 or node.get_n_selections() != 1:
        return False
    selection = node.get_selection(0)
    return selection.start_offset == 0 and selection.end_offset == length


def in_state(node, state, wanted):
    if state is None:
        return True
    if state == "all-selected":
        return all_selected(node)
    return node.get_state_set().contains(wanted)


def main(pid, name, state=None):
    wanted = Atspi.StateType.INVALID
    if state not in (None, "all-selected"):
        wanted = getattr(Atspi.StateType, state.upper().replace("-", "_"))
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is None or app.get_process_id() != pid:
            continue
        page = None
        for node in elements(app):
            role = node.get_role()
            if role == Atspi.Role.DOCUMENT_WEB and page is None:
                page = node.get_extents(WINDOW)
            if page is None or node.get_name() != name or not showing(node):
                continue
            if not in_state(node, state, wanted):
                continue
            box = node.get_extents(WINDOW)
            if box.width <= 0 or box.height <= 0:
                continue
            print(box.x - page.x + box.width // 2, box.y - page.y + box.height // 2)
            return 0
    return 1


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    try:
        sys.exit(main(int(sys.argv[1]), *sys.argv[2:]))
    except GLib.Error as error:  # the program went away mid-walk
        print(error, file=sys.stderr)
        sys.exit(1)
