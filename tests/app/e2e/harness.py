"""The world an end-to-end road runs in, and the hands and eyes that drive it from outside.

Everything runs in a private setting of its own: temporary HOME and XDG folders, a private
D-Bus session bus with an unlocked keyring and a stand-in notification server, an X server
(Xvfb) of its own, the fax service stand-in with a throwaway account, and the real
bin/ormelind. The application is driven only as a user would drive it: keys and mouse through
xdotool, and what it shows read through the accessibility bus (AT-SPI), the way a screen reader
reads it. Every wait is bounded; stop() ends every process that was started.
"""

import json
import os
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request
import ssl

import dbus

DEFAULT_TIMEOUT = float(os.environ.get("ORMELIND_E2E_TIMEOUT", "60"))


class RoadFailure(AssertionError):
    pass


# Checks run on every poll of every wait (the application ending unexpectedly fails at once).
_watchdogs = []


def wait_for(predicate, what, timeout=None, interval=0.1):
    """Polls `predicate` until it returns a true value, which is returned; fails after `timeout`."""
    deadline = time.monotonic() + (timeout or DEFAULT_TIMEOUT)
    last_error = None
    while True:
        for watchdog in _watchdogs:
            watchdog()
        try:
            value = predicate()
            if value:
                return value
        except dbus.DBusException as error:  # an accessible that went away while being read
            last_error = error
        if time.monotonic() > deadline:
            raise RoadFailure(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))
        time.sleep(interval)


class Accessible:
    """One object of the application's accessibility tree."""

    def __init__(self, bus, name, path):
        self.bus, self.bus_name, self.path = bus, name, path
        self._object = bus.get_object(name, path, introspect=False)

    def _call(self, interface, method, *args):
        return getattr(dbus.Interface(self._object, interface), method)(*args, timeout=10)

    def _property(self, interface, name):
        return self._call("org.freedesktop.DBus.Properties", "Get", interface, name)

    @property
    def name(self):
        return str(self._property("org.a11y.atspi.Accessible", "Name"))

    @property
    def description(self):
        return str(self._property("org.a11y.atspi.Accessible", "Description"))

    @property
    def role(self):
        return str(self._call("org.a11y.atspi.Accessible", "GetRoleName"))

    def children(self):
        return [Accessible(self.bus, str(n), str(p))
                for n, p in self._call("org.a11y.atspi.Accessible", "GetChildren")]

    def states(self):
        words = self._call("org.a11y.atspi.Accessible", "GetState")
        bits = 0
        for index, word in enumerate(words):
            bits |= int(word) << (32 * index)
        return bits

    STATE_ENABLED, STATE_FOCUSED, STATE_SELECTED, STATE_SHOWING, STATE_CHECKED = 8, 12, 23, 25, 4

    def has_state(self, state):
        return bool(self.states() & (1 << state))

    def extents(self):
        """Screen rectangle (x, y, width, height)."""
        x, y, w, h = self._call("org.a11y.atspi.Component", "GetExtents", dbus.UInt32(0))
        return int(x), int(y), int(w), int(h)

    def center(self):
        x, y, w, h = self.extents()
        return x + w // 2, y + h // 2

    def text(self):
        return str(self._call("org.a11y.atspi.Text", "GetText", 0, -1))

    def walk(self, depth=0, max_depth=30):
        yield self, depth
        if depth >= max_depth:
            return
        for child in self.children():
            yield from child.walk(depth + 1, max_depth)

    def find_all(self, name=None, role=None, contains=None, showing=True, max_depth=30):
        found = []
        for node, _ in self.walk(max_depth=max_depth):
            try:
                if role is not None and node.role != role:
                    continue
                node_name = node.name
                if name is not None and node_name != name:
                    continue
                if contains is not None and contains not in node_name:
                    continue
                if showing and not node.has_state(Accessible.STATE_SHOWING):
                    continue
            except dbus.DBusException:
                continue
            found.append(node)
        return found

    def find(self, **criteria):
        found = self.find_all(**criteria)
        return found[0] if found else None

    def dump(self, max_depth=12):
        lines = []
        for node, depth in self.walk(max_depth=max_depth):
            try:
                lines.append("  " * depth + f"[{node.role}] {node.name!r} {node.extents()}")
            except dbus.DBusException:
                pass
        return "\n".join(lines)


class World:
    """A private desktop with the service stand-in; see the module's description."""

    def __init__(self, name, build_dir, artefacts_dir, step_ms=1500, bus_in_runtime_folder=False):
        self.name = name
        self.build_dir = os.path.abspath(build_dir)
        self.bin = os.path.join(self.build_dir, "bin")
        self.artefacts = os.path.join(os.path.abspath(artefacts_dir), name)
        shutil.rmtree(self.artefacts, ignore_errors=True)
        os.makedirs(self.artefacts)
        self.root = tempfile.mkdtemp(prefix=f"ormelind-e2e-{name}-")
        self.processes = {}
        self.logs = {}
        self.shots = 0
        self.step_ms = step_ms
        self.app = None
        self.app_may_end = False
        self._a11y_bus = None
        self._stop_callbacks = []
        _watchdogs.append(self._watch_app)

        home = os.path.join(self.root, "home")
        self.env = dict(os.environ)
        for key in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
                    "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM"):
            self.env.pop(key, None)
        self.env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "run"),
            "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "LANGUAGE": "en",
            "NO_AT_BRIDGE": "0",
            # CUPS's clients (the application's print-queue installer among them) reach no
            # printing system but the one a road starts itself.
            "CUPS_SERVER": os.path.join(self.root, "no-cups.sock"),
        })
        if bus_in_runtime_folder:
            # The session as a login makes it: the runtime folder "<root>/<uid>" holds the bus
            # socket "bus", where a print job's backend looks for it.
            self.runtime_root = os.path.join(self.root, "run-user")
            os.makedirs(self.runtime_root, mode=0o755)
            self.env["XDG_RUNTIME_DIR"] = os.path.join(self.runtime_root, str(os.getuid()))
        self.bus_in_runtime_folder = bus_in_runtime_folder
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(self.env[key], mode=0o700, exist_ok=True)
        self.data_dir = os.path.join(self.env["XDG_DATA_HOME"], "Ormelind")
        self.settings_path = os.path.join(self.env["XDG_CONFIG_HOME"], "calnivo", "Ormelind.conf")
        self.contacts_dir = os.path.join(self.env["XDG_DATA_HOME"], "contacts")

    # --- processes -----------------------------------------------------------------------

    def _spawn(self, key, command, stdin=None, **kwargs):
        log = open(os.path.join(self.artefacts, f"{key}.log"), "wb")
        self.logs[key] = log
        process = subprocess.Popen(command, env=self.env, stdin=stdin, stderr=log,
                                   start_new_session=True, **kwargs)
        self.processes[key] = process
        return process

    def _bus_configuration(self):
        """The session bus's configuration with one folder of service files, the road's own:
        the system's services (the accessibility bus, the keyring) are copied into it, and an
        Ormelind installed on the machine is not, so the bus never starts it."""
        self.dbus_services = os.path.join(self.root, "dbus-services")
        os.makedirs(self.dbus_services, exist_ok=True)
        data_dirs = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
        for data_dir in reversed(data_dirs.split(":")):
            folder = os.path.join(data_dir, "dbus-1", "services")
            if not os.path.isdir(folder):
                continue
            for name in os.listdir(folder):
                if name.endswith(".service") and name != "com.calnivo.Ormelind.service":
                    shutil.copyfile(os.path.join(folder, name), os.path.join(self.dbus_services, name))
        with open("/usr/share/dbus-1/session.conf") as f:
            configuration = f.read()
        if "<standard_session_servicedirs />" not in configuration:
            raise RoadFailure("the session bus's configuration has no standard service folders to replace")
        configuration = configuration.replace(
            "<standard_session_servicedirs />", f"<servicedir>{self.dbus_services}</servicedir>")
        configuration = configuration.replace("<includedir>session.d</includedir>",
                                              "<includedir>/usr/share/dbus-1/session.d</includedir>")
        path = os.path.join(self.root, "session-bus.conf")
        with open(path, "w") as f:
            f.write(configuration)
        return path

    def start(self):
        # The session bus.
        bus_command = ["dbus-daemon", "--config-file=" + self._bus_configuration(), "--nofork",
                       "--nopidfile", "--print-address=1"]
        if self.bus_in_runtime_folder:
            bus_command.append("--address=unix:path=" + os.path.join(self.env["XDG_RUNTIME_DIR"], "bus"))
        bus = self._spawn("dbus", bus_command, stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise RoadFailure("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.session_bus = dbus.bus.BusConnection(address)

        # The keyring, unlocked with a throwaway password.
        keyring = self._spawn("keyring", ["gnome-keyring-daemon", "--foreground", "--unlock",
                                          "--components=secrets"],
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        keyring.stdin.write(secrets.token_hex(16).encode())
        keyring.stdin.close()
        wait_for(lambda: self.session_bus.name_has_owner("org.freedesktop.secrets"), "the keyring")

        # The notification stand-in: one JSON line per notification.
        self.notifications_path = os.path.join(self.artefacts, "notifications.jsonl")
        self._spawn("notifications", [os.path.join(self.bin, "notification-sim")],
                    stdout=open(self.notifications_path, "wb"))
        wait_for(lambda: self.session_bus.name_has_owner("org.freedesktop.Notifications"),
                 "the notification stand-in")

        # The X server; -displayfd picks a free display.
        read_end, write_end = os.pipe()
        self._spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1400x900x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise RoadFailure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display

        # The service stand-in with a throwaway account.
        self.username = "demo"
        self.password = secrets.token_hex(12)
        sim = self._spawn("fax-service-sim", [os.path.join(self.bin, "fax-service-sim"),
                                              "--username", self.username, "--password",
                                              self.password, "--step-ms", str(self.step_ms)],
                          stdout=subprocess.PIPE)
        line = sim.stdout.readline().decode().split()
        if len(line) != 3 or line[0] != "LISTENING":
            raise RoadFailure("the service stand-in did not start")
        self.sim_port, self.sim_ca = int(line[1]), line[2]
        self._sim_context = ssl.create_default_context(cafile=self.sim_ca)

        # Installation settings: the service is the stand-in; no account yet.
        os.makedirs(os.path.dirname(self.settings_path), exist_ok=True)
        self.write_settings({
            "serviceXmlRpcHost": f"127.0.0.1:{self.sim_port}",
            "serviceJsonApiHost": f"127.0.0.1:{self.sim_port}",
            "serviceCaCertificate": self.sim_ca,
            "sessionPollInterval": "1",
        })

    def write_settings(self, values):
        with open(self.settings_path, "w") as f:
            f.write("[General]\n")
            for key, value in values.items():
                f.write(f"{key}={value}\n")

    def settings(self):
        values = {}
        try:
            with open(self.settings_path) as f:
                for line in f:
                    if "=" in line:
                        key, value = line.rstrip("\n").split("=", 1)
                        values[key] = value
        except FileNotFoundError:
            pass
        return values

    def write_contacts(self, text):
        os.makedirs(self.contacts_dir, exist_ok=True)
        with open(os.path.join(self.contacts_dir, "contacts.vcf"), "w") as f:
            f.write(text)

    def start_app(self, *arguments):
        env_extra = {"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
        self.env.update(env_extra)
        runs = sum(1 for k in self.processes if k.startswith("ormelind"))
        self.app_may_end = False
        self.app = self._spawn(f"ormelind-{runs + 1}", [os.path.join(self.bin, "ormelind"), *arguments],
                               stdout=subprocess.DEVNULL)
        return self.app

    def app_log(self):
        """What the program has written to its standard error stream, over all its runs."""
        text = ""
        for key, log in self.logs.items():
            if key.startswith("ormelind"):
                log.flush()
                with open(log.name, "rb") as f:
                    text += f.read().decode("utf-8", "replace")
        return text

    def _watch_app(self):
        if self.app and not self.app_may_end and self.app.poll() is not None:
            raise RoadFailure(f"the application ended unexpectedly (status {self.app.returncode})")

    def kill_app(self, sig=signal.SIGKILL):
        self.app_may_end = True
        self.app.send_signal(sig)
        self.app.wait(timeout=30)
        self._a11y_bus = None

    def on_stop(self, callback):
        """Runs `callback` when the road ends, after every process has ended."""
        self._stop_callbacks.append(callback)

    def _end_activated_app(self):
        """Ends an application the session bus started (not a child of the road's own)."""
        try:
            pid = int(self.session_bus.call_blocking(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", "s", ("com.calnivo.Ormelind",), timeout=5))
        except Exception:
            return
        if all(process.pid != pid for process in self.processes.values()):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    def stop(self):
        if self._watch_app in _watchdogs:
            _watchdogs.remove(self._watch_app)
        self.app_may_end = True
        if getattr(self, "session_bus", None) is not None:
            self._end_activated_app()
        for key in reversed(list(self.processes)):
            process = self.processes[key]
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for key, process in self.processes.items():
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait(timeout=10)
        for log in self.logs.values():
            log.close()
        for callback in self._stop_callbacks:
            try:
                callback()
            except Exception as error:
                print(f"[{self.name}] clean-up: {error!r}", file=sys.stderr, flush=True)
        if not os.environ.get("ORMELIND_E2E_KEEP"):
            shutil.rmtree(self.root, ignore_errors=True)

    # --- the service stand-in's control endpoints ---------------------------------------

    def sim(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"https://127.0.0.1:{self.sim_port}{path}", data=data,
                                         method="GET" if body is None else "POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=self._sim_context, timeout=10) as reply:
            return json.loads(reply.read() or b"null")

    def sim_requests(self, method=None):
        requests = self.sim("/control/requests")
        if method:
            requests = [r for r in requests if f"<methodName>{method}</methodName>" in r.get("body", "")]
        return requests

    # --- eyes ----------------------------------------------------------------------------

    def shot(self, step):
        self.shots += 1
        path = os.path.join(self.artefacts, f"{self.shots:02d}-{step}.png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print(f"[{self.name}] step {self.shots:02d}: {step}", flush=True)
        return path

    def a11y_bus(self):
        if self._a11y_bus is None:
            address = self.session_bus.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
                dbus_interface="org.a11y.Bus")
            self._a11y_bus = dbus.bus.BusConnection(str(address))
        return self._a11y_bus

    def application(self):
        """The application's accessible root, once the running application has registered."""
        bus = self.a11y_bus()
        root = Accessible(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        for app in root.children():
            try:
                if app.name.lower() == "ormelind":
                    return app
            except dbus.DBusException:
                continue
        return None

    def window(self, title, timeout=None):
        """Waits for a shown top-level window of that title."""
        def look():
            app = self.application()
            if not app:
                return None
            for child in app.children():
                try:
                    if child.name == title and child.has_state(Accessible.STATE_SHOWING):
                        return child
                except dbus.DBusException:
                    continue
            return None
        return wait_for(look, f"the window {title!r}", timeout)

    def windows(self):
        app = self.application()
        return [(c.role, c.name) for c in app.children()] if app else []

    def wait_widget(self, parent, what, timeout=None, **criteria):
        return wait_for(lambda: parent.find(**criteria), what, timeout)

    # --- hands ---------------------------------------------------------------------------

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *map(str, arguments)], env=self.env, check=True, timeout=30)

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)

    def click(self, accessible_or_point, button=1):
        x, y = accessible_or_point.center() if isinstance(accessible_or_point, Accessible) else accessible_or_point
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", button)

    def drag(self, start, end, steps=8):
        """Presses at start, moves in steps past the drag threshold, rests over the target so
        the view shows where the drop goes, releases."""
        (x0, y0), (x1, y1) = start, end
        self.xdotool("mousemove", "--sync", x0, y0)
        self.xdotool("mousedown", 1)
        time.sleep(0.2)
        for i in range(1, steps + 1):
            self.xdotool("mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.05)  # each motion its own event
        time.sleep(0.8)
        self.xdotool("mousemove", x1, y1 + 1)
        time.sleep(0.2)
        self.xdotool("mouseup", 1)

    def keyring_password(self):
        """The password the application stored in the keyring, as another program reads it."""
        result = subprocess.run(["secret-tool", "lookup", "service", "calnivo Fax", "account", "password"],
                                env=self.env, capture_output=True, timeout=30)
        return result.stdout.decode() if result.returncode == 0 else None

    def notifications(self):
        try:
            with open(self.notifications_path) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []


def check(condition, message):
    if not condition:
        raise RoadFailure(message)


def _end_on_signal(signum, frame):
    raise SystemExit(f"ended by signal {signum}")


def run_road(name, body, build_dir, artefacts_dir, **world_options):
    # A test runner's timeout ends the road through its clean-up, which ends every process.
    signal.signal(signal.SIGTERM, _end_on_signal)
    signal.signal(signal.SIGINT, _end_on_signal)
    world = World(name, build_dir, artefacts_dir, **world_options)
    status = 0
    try:
        world.start()
        body(world)
        print(f"[{name}] passed; screenshots in {world.artefacts}", flush=True)
    except (Exception, SystemExit) as error:  # the failing step's picture helps more than the trace alone
        status = 1
        try:
            world.shot("failure")
            app = world.application()
            if app:
                with open(os.path.join(world.artefacts, "accessibility-tree.txt"), "w") as f:
                    f.write(app.dump())
        except Exception:
            pass
        print(f"[{name}] FAILED: {error!r}", file=sys.stderr, flush=True)
        import traceback
        traceback.print_exc()
    finally:
        world.stop()
    return status
