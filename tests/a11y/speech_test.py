#!/usr/bin/python3
"""What Orca says while a user walks the window with the keyboard.

Started by run.sh, which provides the X server, the window manager, the session bus and
the AT-SPI registry. This script adds speech-dispatcher, whose only output module writes
each utterance to a file (no audio), and Orca with preferences and a debug log of its
own; the `SPEECH OUTPUT` lines of that log are what Orca speaks. It starts the program
(a build with its token endpoint on a loopback TLS peer that holds its first reply until
a line arrives on the program's standard input), runs the walks named on the command line
and ends everything it started by process id.

A walk is a table of steps: keys sent with xdotool, then the speech that must be heard
(patterns, in order) and the speech that must not. Speech that must never be heard in
any walk is checked after every step. Without Orca or speech-dispatcher the walks are
skipped (exit status 77) with a message that says so.

With --results DIR, each walk's outcome and what was heard in it go to the file DIR/WALK
(first line "ok", "FAILED: ..." or "SKIPPED: ..."; a skip of the whole run goes to
DIR/skipped), and the exit status tells only whether the session itself worked: the suite
runs every walk in one session and reports each walk from its file (speech_walks.sh).

Usage: speech_test.py [--results DIR] PROGRAM [WALK...]
"""

import contextlib
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty

SKIP = 77

RESULTS = None
if sys.argv[1:2] == ["--results"]:
    RESULTS = sys.argv[2]
    del sys.argv[1:3]


def skip(message):
    print("SKIPPED: " + message, flush=True)
    if RESULTS:
        with open(os.path.join(RESULTS, "skipped"), "w") as f:
            f.write("SKIPPED: %s\n" % message)
        sys.exit(0)
    sys.exit(SKIP)


MISSING = [tool for tool in ("orca", "speech-dispatcher") if not shutil.which(tool)]
if MISSING:
    skip("%s not installed; the speech walks need Orca and speech-dispatcher" % " and ".join(MISSING))

import pyatspi  # noqa: E402

from a11y_test import (Failure, Window, check, chosen, focus, focused, keys, pump, text_of, type_text,  # noqa: E402
                       wait_for)

# The title (also the first page's caption) and the window's caption, the title then the shown version, as
# cmake/Identity.cmake has them; CTest hands them over (tests/a11y.cmake).
SOFT_TITLE = os.environ["KORVANTA_SOFT_TITLE"]
API_KEY = "AbCdEfGhIjKlMnOpQrStUvWx"
SECRET = "Zq7Xw9Jd"
TOKEN = "24.7f3e1ff107f0e8bcef8c46d3424a0e78.2592000.1485516651.282335-12345678"

# Heard in no walk: the page container and the status area by their roles, objects by the
# names they have in the layout, and any two characters in a row of the secret key.
NEVER = [
    re.compile(r"layered pane", re.I),
    re.compile(r"status ?bar\.?$", re.I),  # the role, said after a name; not Orca's "status bar not found"
    re.compile(r"\b(Button|Edit_|Memo|Label|TabSheet|PageControl|GroupBox|StatusBar)\w*\d"),
    re.compile("|".join(re.escape(SECRET[i:i + 2]) for i in range(len(SECRET) - 1))),
]
SETTLE = 1.5  # seconds without new speech after which Orca has said all it will say
TIMEOUT = 30.0


def own_process_namespace():
    """The unshare command that gives a process a process namespace of its own, or None
    where none can be made. Root needs no user namespace (and a chrooted process, as in
    the bare-root CI run, may not make one); anyone else maps itself into one."""
    candidates = [["unshare", "--user", "--map-current-user", "--pid", "--fork", "--mount-proc"]]
    if os.geteuid() == 0:
        candidates.insert(0, ["unshare", "--pid", "--fork", "--mount-proc"])
    for candidate in candidates:
        if subprocess.run(candidate + ["true"], stderr=subprocess.DEVNULL).returncode == 0:
            return candidate
    return None


def find_module_dir():
    for candidate in glob.glob("/usr/lib/speech-dispatcher-modules") + glob.glob(
            "/usr/lib/*/speech-dispatcher-modules"):
        if os.path.exists(os.path.join(candidate, "sd_generic")):
            return candidate
    return None


class Speech:
    """speech-dispatcher recording to a file, and Orca speaking through it."""

    def __init__(self, work):
        self.work = work
        self.processes = []
        self.utterances_file = os.path.join(work, "utterances.txt")
        self.orca_log = []  # lines of Orca's debug log as they come
        self.orca_log_lock = threading.Lock()
        self.socket = os.path.join(work, "speechd.sock")

    def start(self):
        self._start_speech_dispatcher()
        self._start_orca()

    def keep_orca_running(self):
        """Starts Orca again where it has ended (a walk that crashed it), so the walks after
        it meet an Orca as the first walk does."""
        if self.orca.poll() is not None:
            print("Orca ended (status %s); starting it again" % self.orca.returncode, flush=True)
            self.processes.remove(self.orca)
            self._start_orca()

    def _start_speech_dispatcher(self):
        modules = find_module_dir()
        if not modules:
            skip("speech-dispatcher has no generic output module (sd_generic)")
        conf = os.path.join(self.work, "speechd")
        os.makedirs(os.path.join(conf, "modules"))
        # speech-dispatcher does not start without an audio method named; the recorder
        # module never plays anything through it.
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write('AddModule "recorder" "sd_generic" "recorder.conf"\n'
                    'DefaultModule recorder\nDefaultLanguage "zh"\nAudioOutputMethod "libao"\n'
                    'LogLevel 3\n')
        with open(os.path.join(conf, "modules", "recorder.conf"), "w") as f:
            # Each utterance as one line; the module waits for the command, which is at once.
            f.write('GenericExecuteSynth "printf \'%%s\\\\n\' \\\'$DATA\\\' >> %s"\n' % self.utterances_file)
            f.write('GenericLanguage "zh" "zh" "utf-8"\nGenericLanguage "en" "en" "utf-8"\n'
                    'AddVoice "zh" "FEMALE1" "zh"\nAddVoice "en" "FEMALE1" "en"\n'
                    'GenericMaxChunkLength 10000\n')
        logs = os.path.join(self.work, "speechd-logs")
        os.makedirs(logs)
        self.processes.append(subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--communication-method", "unix_socket",
             "--socket-path", self.socket, "--config-dir", conf, "--module-dir", modules, "--log-dir", logs],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "speechd.err"), "w")))
        wait_for("speech-dispatcher's socket", lambda: os.path.exists(self.socket), timeout=10)

    def _start_orca(self):
        prefs = os.path.join(self.work, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        # Every character typed is echoed: a secret key character would be heard.
        general = {"enableEchoByCharacter": True, "enableSound": False, "enableBraille": False}
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump({"general": general, "profiles": {"default": dict(general, profile=["Default", "default"])},
                       "pronunciations": {}, "keybindings": {}}, f)
        environment = dict(os.environ, SPEECHD_ADDRESS="unix_socket:" + self.socket,
                           XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                           XDG_DATA_HOME=os.path.join(self.work, "data"),
                           XDG_CACHE_HOME=os.path.join(self.work, "cache"))
        # Orca refuses to start beside another Orca of the same user and its --replace
        # kills every other one, so it runs in a process namespace of its own where it
        # sees no other; --kill-child ends it with the namespace's first process.
        command = ["orca", "--user-prefs", prefs, "--debug-file", self._debug_terminal()]
        namespace = own_process_namespace()
        if namespace:
            command = namespace + ["--kill-child=SIGTERM"] + command
        self.orca = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(self.work, "orca.err"), "a"))
        self.processes.append(self.orca)
        wait_for("Orca speaking", lambda: self.spoken(), timeout=TIMEOUT)
        self.settle()

    def _debug_terminal(self):
        """A terminal for Orca's debug log: Python writes a file by blocks but a terminal by
        lines, so each utterance can be read the moment it is spoken."""
        master, slave = os.openpty()
        tty.setraw(slave)
        path = os.ttyname(slave)
        self._terminal_ends = (master, slave)  # the slave stays open so the master never sees a hang-up

        def read():
            pending = b""
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    return
                if not chunk:
                    return
                pending += chunk
                *lines, pending = pending.split(b"\n")
                with self.orca_log_lock:
                    self.orca_log.extend(line.decode("utf-8", "replace").rstrip("\r") for line in lines)

        threading.Thread(target=read, daemon=True).start()
        return path

    def spoken(self):
        """Every utterance Orca has spoken so far."""
        with self.orca_log_lock:
            log = list(self.orca_log)
        said = []
        for line in log:
            # The text, then the voice (its settings, or its name where it is not the
            # default one); other versions may add other things after the closing quote.
            found = (re.search(r"SPEECH OUTPUT: '(.*)'(?: ?\{.*\}| voice=\S+)?$", line)
                     or re.search(r"SPEECH OUTPUT: '(.*?)'", line))
            if found:
                said.append(found.group(1))
        return said

    def mark(self):
        return len(self.spoken())

    def since(self, mark):
        return self.spoken()[mark:]

    def settle(self):
        """Waits until Orca has been quiet for SETTLE seconds."""
        end = time.monotonic() + TIMEOUT
        count, quiet_since = -1, time.monotonic()
        while time.monotonic() < end:
            pump()
            now = len(self.spoken())
            if now != count:
                count, quiet_since = now, time.monotonic()
            elif time.monotonic() - quiet_since >= SETTLE:
                return
            time.sleep(0.1)

    def wait_heard(self, mark, patterns):
        """Waits until `patterns` have been heard in order since `mark`, then until quiet."""
        def heard():
            return matched_in_order(self.since(mark), patterns)
        try:
            wait_for("speech %r" % [p.pattern for p in patterns], heard, timeout=TIMEOUT)
        except Failure:
            raise Failure("expected %r in order, heard %r" % ([p.pattern for p in patterns], self.since(mark)))
        self.settle()

    def recorded(self):
        try:
            with open(self.utterances_file, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for end in getattr(self, "_terminal_ends", ()):
            os.close(end)


def matched_in_order(said, patterns):
    position = 0
    for pattern in patterns:
        while position < len(said) and not pattern.search(said[position]):
            position += 1
        if position == len(said):
            return False
        position += 1
    return True


class Program(Window):
    """The test build of the window, whose loopback endpoint answers once a line comes on its input."""

    def __init__(self, path):
        super().__init__(path, app_name=None, stdin=subprocess.PIPE)

    def release_reply(self):
        self.process.stdin.write(b"\n")
        self.process.stdin.flush()


# ---------------------------------------------------------------------------------------
# Walks. Each brings the window to where it starts through the bus (setup, not under
# test), then runs its steps through the keyboard.

# The token may be heard only where a step reads its field on purpose.
TOKEN_HEARD = re.compile(re.escape(TOKEN[:12]) + "|" + re.escape(TOKEN[-10:]))
# A secret key character echoed as itself (Orca echoes each character typed).
SECRET_ECHOED = re.compile(r"^\s*(?:capital |cap )?[%s]\s*$" % re.escape(SECRET), re.I)


def step(speech, what, key_names=(), heard=(), not_heard=(), whole_once=None, token_read=False, before=None):
    """Sends the keys (after calling `before`, if given) and checks what Orca says.

    heard: patterns every one of which must be heard, in this order.
    whole_once: a text that must be heard whole in exactly one utterance, and no part of it
    (its first or last ten characters) in any other.
    """
    mark = speech.mark()
    if before:
        before()
    if key_names:
        keys(*key_names)
    heard = [re.compile(p) for p in heard]
    if heard:
        speech.wait_heard(mark, heard)
    else:
        speech.settle()
    said = speech.since(mark)
    print("  %-44s %r" % (what, said), flush=True)
    forbidden = [re.compile(p) for p in not_heard] + NEVER + ([] if token_read else [TOKEN_HEARD])
    for pattern in forbidden:
        bad = [s for s in said if pattern.search(s)]
        check(not bad, "%s: heard %r (must not match %r)" % (what, bad, pattern.pattern))
    if whole_once:
        parts = [s for s in said if whole_once[:10] in s or whole_once[-10:] in s]
        check(len(parts) == 1 and whole_once in parts[0],
              "%s: %r must be heard whole, once; heard %r" % (what, whole_once, parts))
    return said


def type_keys(program, speech):
    # The API key is set through the bus: while Orca listens to the keyboard, keys typed in
    # a quick run can be lost, and the walks check what is read, not what is typed.
    api_key = program.find(pyatspi.ROLE_TEXT, "Api Key")
    api_key.queryEditableText().setTextContents(API_KEY)
    wait_for("the API key set", lambda: text_of(api_key) == API_KEY)
    focus(program.find(pyatspi.ROLE_PASSWORD_TEXT, "SecretKey"))
    speech.settle()
    step(speech, "type the secret key", before=lambda: type_text(SECRET), not_heard=[SECRET_ECHOED.pattern])


def get_token(program, speech):
    type_keys(program, speech)
    focus(program.find(pyatspi.ROLE_PUSH_BUTTON, "获取Token"))
    speech.settle()
    keys("space")
    program.release_reply()
    token_field = program.find(pyatspi.ROLE_TEXT, "Token")
    wait_for("the token", lambda: text_of(token_field) == TOKEN)
    speech.settle()


def walk_field_text(program, speech):
    get_token(program, speech)
    focus(program.find(pyatspi.ROLE_PUSH_BUTTON, "复制Token"))
    speech.settle()
    step(speech, "Shift+Tab into Api Key", ["shift+Tab"], heard=[r"Api Key"], whole_once=API_KEY)
    focus(program.find(pyatspi.ROLE_PASSWORD_TEXT, "SecretKey"))
    speech.settle()
    step(speech, "Tab into Token", ["Tab"], heard=[r"Token"], whole_once=TOKEN, token_read=True)


def walk_copy_token(program, speech):
    get_token(program, speech)
    copy = program.find(pyatspi.ROLE_PUSH_BUTTON, "复制Token")
    focus(copy)
    speech.settle()
    step(speech, "复制Token", ["space"], heard=[r"已复制Token"])
    # The window's rule stands: the token is selected, the focus stays on the button.
    token = program.find(pyatspi.ROLE_TEXT, "Token").queryText()
    check(token.getNSelections() == 1 and tuple(token.getSelection(0)) == (0, len(TOKEN)),
          "the token is not selected after the copy")
    check(focused(copy), "the focus left 复制Token")


def walk_copy_empty_token(program, speech):
    focus(program.find(pyatspi.ROLE_PUSH_BUTTON, "复制Token"))
    speech.settle()
    step(speech, "复制Token with no token", ["space"], heard=[r"没有Token可复制"])


def walk_token_request(program, speech):
    type_keys(program, speech)
    button = program.find(pyatspi.ROLE_PUSH_BUTTON, "获取Token")
    focus(button)
    speech.settle()
    step(speech, "获取Token: the request runs", ["space"], heard=[r"正在获取Token…"])
    step(speech, "the reply arrives", before=program.release_reply, heard=[r"已获取Token"])
    wait_for("the focus back on 获取Token", lambda: focused(button))


def walk_pages(program, speech):
    focus(program.find(pyatspi.ROLE_TEXT, "Api Key"))
    speech.settle()
    step(speech, "Ctrl+Tab from Api Key", ["ctrl+Tab"], heard=[r"关于"])
    step(speech, "Ctrl+Tab back", ["ctrl+Tab"], heard=[re.escape(SOFT_TITLE)])
    focus(program.find(pyatspi.ROLE_PUSH_BUTTON, "软件更新"))
    speech.settle()
    # How many pages there are, in any wording that gives the number and the other page.
    said = " ".join(step(speech, "Tab to the page tabs", ["Tab"], heard=[re.escape(SOFT_TITLE)]))
    check(re.search(r"2|两|二|two", said) and "关于" in said, "the page tabs do not say there are two pages")
    step(speech, "Ctrl+Tab on the page tabs", ["ctrl+Tab"], heard=[r"关于"])
    step(speech, "Ctrl+Tab back", ["ctrl+Tab"], heard=[re.escape(SOFT_TITLE)])
    step(speech, "Tab into the page", ["Tab"], heard=[r"Api Key"])


def walk_box_focus(program, speech):
    button = program.find(pyatspi.ROLE_PUSH_BUTTON, "获取Token")
    focus(button)
    speech.settle()
    # Heard once: Orca 43 reads the box's label, Orca 47 its description, never both.
    step(speech, "获取Token with no keys", ["space"], heard=[r"请填写ApiKey"], whole_once="请填写ApiKey.")
    step(speech, "close the box", ["Return"], heard=[r"获取Token"])
    wait_for("the focus back on 获取Token", lambda: focused(button))


def walk_window(program, speech):
    focus(program.find(pyatspi.ROLE_TEXT, "Api Key"))
    speech.settle()
    # Orca's command for the window as a whole (desktop layout, Insert is Orca's key; pressed
    # twice): the title, then the status bar, which is empty and must not be presented.
    step(speech, "title and status bar", ["Insert+KP_Enter", "Insert+KP_Enter"], heard=[re.escape(SOFT_TITLE)])


WALKS = {
    "field_text": walk_field_text,
    "copy_token": walk_copy_token,
    "copy_empty_token": walk_copy_empty_token,
    "token_request": walk_token_request,
    "pages": walk_pages,
    "box_focus": walk_box_focus,
    "window": walk_window,
}


class Outcome:
    """Where a walk's lines go: the output, and with --results the walk's own file too."""

    def __init__(self, name):
        self.file = open(os.path.join(RESULTS, name), "w") if RESULTS else None
        self.lines = []
        self.output = sys.stdout

    def write(self, text):
        self.output.write(text)
        self.lines.append(text)

    def flush(self):
        self.output.flush()

    def close(self, verdict):
        print(verdict, flush=True)
        if self.file:
            self.file.write(verdict + "\n" + "".join(self.lines))
            self.file.close()


def run_walk(name, program_path, speech):
    """Runs one walk with a program of its own; returns whether it passed."""
    outcome = Outcome(name)
    program = None
    verdict = "ok " + name
    try:
        with contextlib.redirect_stdout(outcome):
            print("walk", name, flush=True)
            speech.keep_orca_running()
            program = Program(program_path)
            speech.settle()
            WALKS[name](program, speech)
    except Failure as failure:
        verdict = "FAILED %s: %s" % (name, failure)
    finally:
        if program:
            program.close()
        outcome.close(verdict)
    return verdict.startswith("ok")


def main():
    program_path = sys.argv[1]
    names = chosen(WALKS, "walks")
    if names is None:
        return 2
    work = tempfile.mkdtemp(prefix="korvanta-speech-")
    speech = None
    failed = 0  # walks
    broken = False  # the session itself
    try:
        speech = Speech(work)
        speech.start()
        failed = sum(not run_walk(name, program_path, speech) for name in names)
        check(speech.recorded(), "speech-dispatcher recorded no utterance at all")
    except Failure as failure:
        broken = True
        print("FAILED:", failure, flush=True)
    finally:
        if speech:
            speech.stop()
        if failed or broken or os.environ.get("KORVANTA_KEEP_SPEECH"):
            print("speech recorded by speech-dispatcher:\n" + (speech.recorded() if speech else ""), file=sys.stderr)
        if os.environ.get("KORVANTA_KEEP_SPEECH"):
            if speech:
                with open(os.path.join(work, "orca-debug.log"), "w") as f:
                    f.write("\n".join(speech.orca_log))
            print("kept:", work, file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("walks: %d passed, %d failed" % (len(names) - failed, failed), flush=True)
    if broken:
        return 1
    # With --results each walk reports its own outcome.
    return 1 if failed and not RESULTS else 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
