#!/usr/bin/python3
"""The window as a screen reader meets it, read from the AT-SPI bus with pyatspi.

Started by run.sh, which provides the X server, the window manager and the buses.
Starts the real program, waits until its window is on the bus (polling the bus, no
fixed sleeps), runs the checks named on the command line (all by default) and ends the
program. Keys and clicks go through the X server with xdotool, as a user's would.

Usage: a11y_test.py PROGRAM [CHECK...]
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# The title (also the first page's caption) and the window's caption, the title then the shown version, as
# cmake/Identity.cmake has them; CTest hands them over (tests/a11y.cmake).
SOFT_TITLE = os.environ["KORVANTA_SOFT_TITLE"]
TITLE = os.environ["KORVANTA_WINDOW_TITLE"]
ADDRESS_PREFIX = "http://"

# Every control the user can reach, as a screen reader names it: role, name, description.
CONTROLS = [
    (pyatspi.ROLE_PUSH_BUTTON, "退出", "关闭窗口"),
    (pyatspi.ROLE_PUSH_BUTTON, "软件更新", "在浏览器中打开软件的网站，查看有没有新版本"),
    (pyatspi.ROLE_PAGE_TAB, SOFT_TITLE, ""),
    (pyatspi.ROLE_PAGE_TAB, "关于", ""),
    (pyatspi.ROLE_TEXT, "Api Key", ""),
    (pyatspi.ROLE_PUSH_BUTTON, "复制Token", "把 Token 复制到剪贴板"),
    (pyatspi.ROLE_PUSH_BUTTON, "获取Token", "用 Api Key 和 SecretKey 向服务器请求 Token"),
    (pyatspi.ROLE_PASSWORD_TEXT, "SecretKey", ""),
    (pyatspi.ROLE_TEXT, "Token", ""),
    (pyatspi.ROLE_PUSH_BUTTON, "粘贴 Api Key", "把剪贴板的文字粘贴到 Api Key"),
    (pyatspi.ROLE_PUSH_BUTTON, "粘贴 SecretKey", "把剪贴板的文字粘贴到 SecretKey"),
    (pyatspi.ROLE_TEXT, "返回结果", "服务器的原始返回"),
]

# Each label and the field it names.
LABELS = [
    ("Api Key", pyatspi.ROLE_TEXT, "Api Key"),
    ("SecretKey", pyatspi.ROLE_PASSWORD_TEXT, "SecretKey"),
    ("Token", pyatspi.ROLE_TEXT, "Token"),
]

TIMEOUT = 20.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def pump():
    """Delivers the bus events that have arrived."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, probe, timeout=TIMEOUT):
    """Polls `probe` (pumping the bus between tries) until it returns something true."""
    end = time.monotonic() + timeout
    while True:
        pump()
        try:
            value = probe()
        except Exception:  # an object may go away or not answer yet while the window settles
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.02)


def role(obj):
    # The constant, not the role's name: at-spi renames roles between releases ("push button"
    # became "button" in 2.56), the constants stay.
    return obj.getRole()


def descendants(root, predicate):
    return pyatspi.findAllDescendants(root, predicate)


def showing(obj):
    return obj.getState().contains(pyatspi.STATE_SHOWING)


def focused(obj):
    return obj.getState().contains(pyatspi.STATE_FOCUSED)


class Recorder:
    """Every object, focus and window event of the program, in arrival order."""

    def __init__(self):
        self.events = []
        pyatspi.Registry.registerEventListener(self._on_event, "object:", "focus:", "window:")

    def _on_event(self, event):
        try:
            source_name, source_role = event.source.name, role(event.source)
        except Exception:
            source_name, source_role = None, None
        data = event.any_data if isinstance(event.any_data, str) else None
        if data is None:
            try:
                data = event.any_data.name  # events that carry an object carry its name
            except Exception:
                data = None
        self.events.append((event.type, source_role, source_name, event.detail1, data))

    def mark(self):
        pump()
        return len(self.events)

    def since(self, mark):
        pump()
        return self.events[mark:]


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def keys(*names):
    xdotool("key", "--clearmodifiers", "--delay", "30", *names)


def type_text(text):
    xdotool("type", "--clearmodifiers", "--delay", "30", text)


def click_at(obj):
    x, y, width, height = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1")


def focus(obj):
    obj.queryComponent().grabFocus()
    wait_for("the focus on " + obj.name, lambda: focused(obj))


def text_of(obj):
    text = obj.queryText()
    return text.getText(0, -1)


class Window:
    # app_name: the name the program gives itself on the bus, checked when given (a test build may name
    # itself otherwise); stdin: handed to the program, for a test build that waits for a line there.
    def __init__(self, program, app_name="korvanta", stdin=None):
        self.app_name = app_name
        self.process = subprocess.Popen([program], stdin=stdin)
        self.app = wait_for("the program on the bus", self._find_app)
        self.frame = wait_for("its window", self._find_frame)
        # Keys go to the X window that has the input focus: wait until that is ours.
        wait_for("the window to be active",
                 lambda: self.frame.getState().contains(pyatspi.STATE_ACTIVE))

    def _find_app(self):
        check(self.process.poll() is None, "the program ended early")
        for app in pyatspi.Registry.getDesktop(0):
            if (app is not None and app.get_process_id() == self.process.pid
                    and self.app_name in (None, app.name)):
                return app
        return None

    def _find_frame(self):
        for child in self.app:
            if child is not None and showing(child) and child.name == TITLE:
                return child
        return None

    def find(self, role_name, name, visible=True):
        found = descendants(self.frame, lambda o: o is not None and role(o) == role_name and o.name == name
                            and (showing(o) or not visible))
        check(found, "no %s named %r" % (role_name, name))
        return found[0]

    def show_main_page(self):
        api_key = self.find(pyatspi.ROLE_TEXT, "Api Key", visible=False)
        if not showing(api_key):
            click_at(self.find(pyatspi.ROLE_PAGE_TAB, SOFT_TITLE))
            wait_for("the main page", lambda: showing(api_key))

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# ---------------------------------------------------------------------------------------
# Checks.

def check_window_role(window, recorder):
    # Tools that read the window's title look for a frame among the application's children.
    frames = [c for c in window.app if c is not None and role(c) == pyatspi.ROLE_FRAME]
    check([f.name for f in frames] == [TITLE], "the application's frames: %r" % [f.name for f in frames])


def check_names(window, recorder):
    problems = []
    for role_name, name, description in CONTROLS:
        found = descendants(window.frame, lambda o: o is not None and role(o) == role_name and o.name == name
                            and showing(o))
        if len(found) != 1:
            problems.append("%s %r: found %d" % (role_name, name, len(found)))
        elif found[0].description != description:
            problems.append("%s %r: description %r, not %r" % (role_name, name, found[0].description, description))
    # Nothing the focus can reach is left without a name (the page control itself passes
    # the focus to its page tab list and is never focused).
    for obj in descendants(window.frame, lambda o: o is not None and showing(o)
                           and o.getState().contains(pyatspi.STATE_FOCUSABLE)):
        if not obj.name and role(obj) != pyatspi.ROLE_FILLER:
            problems.append("a focusable %s without a name" % role(obj))
    check(not problems, "; ".join(problems))


def check_label_relations(window, recorder):
    problems = []
    for label_name, field_role, field_name in LABELS:
        label = window.find(pyatspi.ROLE_LABEL, label_name)
        field = window.find(field_role, field_name)
        targets = {}
        for relation_set, kind in ((label.getRelationSet(), "label"), (field.getRelationSet(), "field")):
            for relation in relation_set:
                targets.setdefault((kind, relation.getRelationType()), []).extend(
                    relation.getTarget(i) for i in range(relation.getNTargets()))
        label_for = targets.get(("label", pyatspi.RELATION_LABEL_FOR), [])
        labelled_by = targets.get(("field", pyatspi.RELATION_LABELLED_BY), [])
        if [(role(t), t.name) for t in label_for] != [(field_role, field_name)]:
            problems.append("label %r is the label for %r" % (label_name, [t.name for t in label_for]))
        if [(role(t), t.name) for t in labelled_by] != [(pyatspi.ROLE_LABEL, label_name)]:
            problems.append("field %r is labelled by %r" % (field_name, [t.name for t in labelled_by]))
    check(not problems, "; ".join(problems))


def address_label(window):
    found = descendants(window.frame, lambda o: o is not None and role(o) == pyatspi.ROLE_LABEL
                        and o.name.startswith(ADDRESS_PREFIX))
    check(len(found) == 1, "the maker's address: %d labels" % len(found))
    return found[0]


def check_about_page(window, recorder):
    address = address_label(window)
    main_tab = window.find(pyatspi.ROLE_PAGE_TAB, SOFT_TITLE)
    about_tab = window.find(pyatspi.ROLE_PAGE_TAB, "关于")

    # Ctrl+Tab from a field of the main page: the focus lands on the address, not on the page.
    focus(window.find(pyatspi.ROLE_TEXT, "Api Key"))
    keys("ctrl+Tab")
    wait_for("the focus on the address after Ctrl+Tab", lambda: focused(address) and showing(address))
    check(address.getState().contains(pyatspi.STATE_FOCUSABLE), "the address cannot take the focus")

    # The address can be selected and copied from the keyboard (it stays a label, which
    # offers no text interface on the bus): what lands in a field through the clipboard.
    keys("ctrl+a", "ctrl+c")
    keys("ctrl+Tab")
    wait_for("the main page back", lambda: not showing(address))
    api_key = window.find(pyatspi.ROLE_TEXT, "Api Key")
    focus(api_key)
    keys("ctrl+a", "ctrl+v")
    wait_for("the address pasted", lambda: text_of(api_key) == address.name)
    keys("ctrl+a", "BackSpace")

    # The page button with the mouse while the focus is in the main page.
    focus(api_key)
    click_at(about_tab)
    wait_for("the focus on the address after a click on the page button", lambda: focused(address))
    click_at(main_tab)
    wait_for("the main page back", lambda: not showing(address))


def paste_button_beside(window, field):
    """The paste button on the field's row (found by place, not by name: a check of what
    the button does should not depend on what it is called)."""
    def centre_y(obj):
        _, y, _, height = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return y + height / 2
    buttons = descendants(window.frame, lambda o: o is not None and role(o) == pyatspi.ROLE_PUSH_BUTTON
                          and o.name.startswith("粘贴") and showing(o))
    check(buttons, "no paste buttons")
    return min(buttons, key=lambda b: abs(centre_y(b) - centre_y(field)))


def secret_events(events):
    return [e for e in events if e[1] == pyatspi.ROLE_PASSWORD_TEXT]


def check_secret_stays_off_the_bus(window, recorder):
    secret_typed = "Zq7Xw9Jd"
    secret_pasted = "Pk3Vm8Ht"
    api_key = window.find(pyatspi.ROLE_TEXT, "Api Key")
    secret = window.find(pyatspi.ROLE_PASSWORD_TEXT, "SecretKey")

    # The clipboard gets its text from the API key field (cut, so the field is empty again);
    # those events come before the recording starts.
    focus(api_key)
    type_text(secret_pasted)
    wait_for("the API key typed", lambda: text_of(api_key) == secret_pasted)
    keys("ctrl+a", "ctrl+x")
    wait_for("the API key cut", lambda: text_of(api_key) == "")

    mark = recorder.mark()
    focus(secret)
    type_text(secret_typed)
    keys("ctrl+v")  # the field's own paste, at the caret
    keys("shift+Home", "BackSpace")  # select all of it and remove it
    click_at(paste_button_beside(window, secret))
    focus(secret)
    keys("Home", "shift+End")
    type_text("Q")  # replaces the selection: the removed text travels too
    inserted = len(secret_typed) + 2 * len(secret_pasted) + 1
    wait_for("every insertion into the secret field on the bus",
             lambda: sum(e[4] and len(e[4]) or 0 for e in secret_events(recorder.since(mark))
                         if e[0] == "object:text-changed:insert") >= inserted)
    events = recorder.since(mark)

    leaks = [e for e in events if e[4] and any(
        part in e[4] for s in (secret_typed, secret_pasted) for part in (s[i:i + 2] for i in range(len(s) - 1)))]
    check(not leaks, "secret characters on the bus: %r" % leaks[:5])
    changes = [e for e in secret_events(events) if e[0].startswith("object:text-changed")]
    check(changes, "no text events from the secret field at all")
    masks = set("".join(e[4] or "" for e in changes))
    check(len(masks) == 1 and masks.isdisjoint(secret_typed + secret_pasted + "Q"),
          "the secret field's events carry %r" % sorted(masks))
    check(text_of(secret) == "", "the secret field gives its text: %r" % text_of(secret))


def check_paste_is_announced(window, recorder):
    api_key = window.find(pyatspi.ROLE_TEXT, "Api Key")
    focus(api_key)
    type_text("announce")
    keys("ctrl+a", "ctrl+x")
    wait_for("the API key cut", lambda: text_of(api_key) == "")
    mark = recorder.mark()
    click_at(paste_button_beside(window, api_key))
    wait_for("the paste", lambda: text_of(api_key) == "announce")
    wait_for("the announcement shown", lambda: [e for e in recorder.since(mark)
                                                if e[0] == "object:state-changed:showing"
                                                and e[1] == pyatspi.ROLE_NOTIFICATION
                                                and e[3] == 1])
    notifications = descendants(window.frame, lambda o: o is not None and role(o) == pyatspi.ROLE_NOTIFICATION)
    check([n.name for n in notifications] == ["已粘贴"],
          "notifications: %r" % [n.name for n in notifications])


def chosen(table, kind):
    """The names asked for on the command line (all of `table` when none), or None after
    saying which are unknown."""
    names = sys.argv[2:] or list(table)
    unknown = [n for n in names if n not in table]
    if unknown:
        print("unknown %s: %s (known: %s)" % (kind, unknown, ", ".join(table)), file=sys.stderr)
        return None
    return names


CHECKS = {
    "window_role": check_window_role,
    "names": check_names,
    "label_relations": check_label_relations,
    "about_page_focus": check_about_page,
    "secret_off_the_bus": check_secret_stays_off_the_bus,
    "paste_announced": check_paste_is_announced,
}


def main():
    program = sys.argv[1]
    names = chosen(CHECKS, "checks")
    if names is None:
        return 2
    recorder = Recorder()
    window = Window(program)
    failed = 0
    try:
        for name in names:
            try:
                window.show_main_page()
                CHECKS[name](window, recorder)
                print("ok", name, flush=True)
            except Failure as failure:
                failed += 1
                print("FAILED", name + ":", failure, flush=True)
    finally:
        window.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
