"""A virtual machine under test: its QEMU process, the events QEMU reports over QMP (with the host's time)
and the lines its guest reports on the machine's second serial port. Shared by tests/vm/wake-cases and
tests/vm/night-cases."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

# Every QEMU started, so that an ended test ends its machines too.
STARTED = []


def left(until):
    """The seconds from now to the host time `until`, never fewer than none."""
    return max(0.0, until - time.time())


class Machine:
    """One virtual machine: its QEMU process, its QMP events and the reports of its /init."""

    def __init__(self, name, logs, options):
        """Starts QEMU with `options` (the machine, its kernel and disks); the machine's first serial port is
        its console, kept in the logs, and its second one carries the guest's reports."""
        self.name = name
        self.condition = threading.Condition()
        self.reports = []  # (host time, text)
        self.events = []  # (QMP event name, host time of the event)
        self.replies = []
        self.directory = tempfile.mkdtemp(prefix=f"zorvo-vm-{name}.")
        self.log = open(os.path.join(logs, f"{name}.log"), "w", buffering=1)
        self.console_path = os.path.join(logs, f"{name}.console.log")
        # QEMU connects to both sockets as a client when it starts, so nothing it says can be missed.
        listeners = {}
        for channel in ("qmp", "control"):
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(os.path.join(self.directory, channel))
            listener.listen(1)
            listener.settimeout(60)
            listeners[channel] = listener
        command = [
            "qemu-system-x86_64", *options, "-nographic", "-no-reboot", "-nic", "none",
            "-chardev", f"socket,id=qmp,path={self.directory}/qmp", "-mon", "chardev=qmp,mode=control",
            "-chardev", f"socket,id=control,path={self.directory}/control",
            "-serial", "mon:stdio", "-serial", "chardev:control",
        ]  # fmt: skip
        with open(self.console_path, "wb") as console:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=console,
                                            stderr=subprocess.STDOUT)
            STARTED.append(self.process)
        try:
            self.qmp = listeners["qmp"].accept()[0]
            self.control = listeners["control"].accept()[0]
        finally:
            for listener in listeners.values():
                listener.close()
        self.qmp.settimeout(30)
        self.qmp_file = self.qmp.makefile("r", encoding="utf-8", newline="\n")
        greeting = self.qmp_file.readline()
        if "QMP" not in greeting:
            raise RuntimeError(f"QEMU did not greet on QMP: {greeting!r}")
        self.qmp.settimeout(None)
        threading.Thread(target=self._read_qmp, daemon=True).start()
        threading.Thread(target=self._read_control, daemon=True).start()
        self.execute("qmp_capabilities")

    def note(self, text):
        with self.condition:
            if not self.log.closed:
                self.log.write(f"{time.time():.3f} {text}\n")

    def _read_qmp(self):
        try:
            for line in self.qmp_file:
                self.note(f"qmp: {line.strip()}")
                message = json.loads(line)
                with self.condition:
                    if "event" in message:
                        stamp = message["timestamp"]
                        self.events.append((message["event"], stamp["seconds"] + stamp["microseconds"] / 1e6))
                    else:
                        self.replies.append(message)
                    self.condition.notify_all()
        except (OSError, ValueError):  # the machine was closed
            pass

    def _read_control(self):
        try:
            for raw in self.control.makefile("rb"):
                text = raw.decode("utf-8", "replace").rstrip("\r\n")
                self.note(f"guest: {text}")
                with self.condition:
                    self.reports.append((time.time(), text))
                    self.condition.notify_all()
        except (OSError, ValueError):
            pass

    def execute(self, command):
        with self.condition:
            answered = len(self.replies)
        self.qmp.sendall(json.dumps({"execute": command}).encode() + b"\n")
        with self.condition:
            if not self.condition.wait_for(lambda: len(self.replies) > answered, timeout=10):
                raise RuntimeError(f"no answer to {command} over QMP")
            reply = self.replies[answered]
        if "error" in reply:
            raise RuntimeError(f"{command}: {reply['error']}")

    def send(self, text):
        self.note(f"host: {text}")
        self.control.sendall(text.encode() + b"\n")

    def _first(self, items, start, match):
        for item in items[start:]:
            if match(item):
                return item
        return None

    def report(self, prefix, until, start=0):
        """The first report from `start` on that begins with `prefix`, waited for until the host time
        `until`; None when none came."""
        match = lambda item: item[1] == prefix or item[1].startswith(prefix + " ")
        with self.condition:
            found = self.condition.wait_for(lambda: self._first(self.reports, start, match), left(until))
        return found[1][len(prefix) + 1:] if found else None

    def reports_after(self, prefix):
        """The texts of every report so far that begin with `prefix`."""
        with self.condition:
            return [text[len(prefix) + 1:] for _, text in self.reports if text.startswith(prefix + " ")]

    def event(self, name, until, start=0):
        """The host time of the first `name` event from the `start`th event on, waited for until `until`."""
        match = lambda item: item[0] == name
        with self.condition:
            found = self.condition.wait_for(lambda: self._first(self.events, start, match), left(until))
        return found[1] if found else None

    def wait_until(self, predicate, until):
        """Waits until `predicate()` (called with the machine's lock held) gives something true, or until the
        host time `until`; returns what it gave last."""
        with self.condition:
            return self.condition.wait_for(predicate, left(until))

    def reports_from(self, start):
        """Every report from the `start`th on, as (host time, text)."""
        with self.condition:
            return list(self.reports[start:])

    def report_count(self):
        with self.condition:
            return len(self.reports)

    def events_from(self, start):
        """Every QMP event from the `start`th on, as (name, host time)."""
        with self.condition:
            return list(self.events[start:])

    def event_count(self):
        with self.condition:
            return len(self.events)

    def console_tail(self, lines=25):
        try:
            with open(self.console_path, "rb") as console:
                text = console.read().decode("utf-8", "replace")
        except OSError:
            return ""
        return "\n".join("  | " + line for line in text.replace("\r", "").splitlines()[-lines:])

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for connection in (self.qmp, self.control):
            connection.close()
        with self.condition:
            self.log.close()
        shutil.rmtree(self.directory, ignore_errors=True)


class Failed(Exception):
    pass


def check(condition, problem):
    if not condition:
        raise Failed(problem)


def end_machines(number, _frame):
    """ctest ends a test that runs too long with a signal; the machines end with it."""
    for process in list(STARTED):
        if process.poll() is None:
            process.kill()
    print(f"ended by signal {number}", flush=True)
    os._exit(1)
