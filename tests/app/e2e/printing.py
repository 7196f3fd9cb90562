"""A CUPS scheduler of the road's own: cupsd -f with a private configuration folder, its own
socket, the built backend alone in its backend folder (CUPS's filters beside it), logs,
spool and state in a temporary folder. Clients reach it through CUPS_SERVER only.

The backend runs as root, as on a real installation, only when cupsd runs as root: the road
needs root (CI runs as root) and says so otherwise.
"""

import os
import shutil
import subprocess
import tempfile
import time

CUPS_LIB = "/usr/lib/cups"

# As Debian's cupsd.conf has them: "authenticated" (the queue's policy) takes jobs only from
# authenticated users, so a job's owner is who printed it.
_ADMINISTRATION = """  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Accept-Jobs CUPS-Reject-Jobs Pause-Printer Resume-Printer Enable-Printer Disable-Printer>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
"""


def _policy(name, job_limits):
    return f"<Policy {name}>\n{job_limits}{_ADMINISTRATION}</Policy>\n"


POLICIES = _policy("default", """  <Limit Create-Job Print-Job Print-URI Validate-Job>
    Order deny,allow
  </Limit>
""") + _policy("authenticated", """  <Limit Create-Job Print-Job Print-URI Validate-Job>
    AuthType Default
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Cancel-Job Hold-Job Release-Job Restart-Job CUPS-Move-Job CUPS-Get-Document>
    AuthType Default
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
""")


def unavailable(build_dir):
    """Why the printed road cannot run here, or None."""
    if os.geteuid() != 0:
        return ("needs root: only a cupsd running as root runs the backend as root, as an "
                "installed system does (CI runs as root)")
    for tool in ("cupsd", "lp", "lpstat", "runuser"):
        if not shutil.which(tool, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin"):
            return f"needs {tool} (cups-daemon, cups-client: scripts/setup-deps installs them)"
    if not os.path.isfile(os.path.join(CUPS_LIB, "daemon", "cups-exec")):
        return "needs CUPS's cups-exec (cups-daemon)"
    if not os.path.isfile(os.path.join(build_dir, "lib", "cups", "backend-test", "ormelind")):
        return "the backend's test copy was not built (target ormelind-cups-backend-test)"
    return None


class PrivateCups:
    def __init__(self, world):
        self.world = world
        # Reachable by any local user (a job of another user comes through the same socket);
        # everything inside belongs to root.
        self.root = tempfile.mkdtemp(prefix="ormelind-e2e-cups-")
        os.chmod(self.root, 0o755)
        self.socket = os.path.join(self.root, "cups.sock")
        self.error_log = os.path.join(world.artefacts, "cupsd-error_log")
        self.process = None

    def start(self):
        conf = os.path.join(self.root, "conf")
        server_bin = os.path.join(self.root, "lib")
        backends = os.path.join(server_bin, "backend")
        spool = os.path.join(self.root, "spool")
        for folder in (conf, backends, spool, os.path.join(spool, "tmp"),
                       os.path.join(self.root, "state"), os.path.join(self.root, "cache"),
                       os.path.join(conf, "ppd")):
            os.makedirs(folder, exist_ok=True)
        os.chmod(server_bin, 0o755)
        os.chmod(backends, 0o755)
        for entry in os.listdir(CUPS_LIB):
            if entry not in ("backend", "filter"):
                os.symlink(os.path.join(CUPS_LIB, entry), os.path.join(server_bin, entry))
        # CUPS's filters, and the queue's own as the package installs it.
        filters = os.path.join(server_bin, "filter")
        os.makedirs(filters)
        os.chmod(filters, 0o755)
        for entry in os.listdir(os.path.join(CUPS_LIB, "filter")):
            os.symlink(os.path.join(CUPS_LIB, "filter", entry), os.path.join(filters, entry))
        source = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
        shutil.copyfile(os.path.join(source, "cups", "filter", "ormelind-pdf"),
                        os.path.join(filters, "ormelind-pdf"))
        os.chmod(os.path.join(filters, "ormelind-pdf"), 0o755)
        # As the package installs it: root's, mode 0700, so that cupsd runs it as root. The
        # build's test copy, which may be pointed at the road's runtime folders.
        backend = os.path.join(backends, "ormelind")
        shutil.copyfile(os.path.join(self.world.build_dir, "lib", "cups", "backend-test", "ormelind"), backend)
        os.chmod(backend, 0o700)

        with open(os.path.join(conf, "cups-files.conf"), "w") as f:
            f.write(f"""ServerRoot {conf}
ServerBin {server_bin}
DataDir /usr/share/cups
StateDir {self.root}/state
CacheDir {self.root}/cache
RequestRoot {spool}
TempDir {spool}/tmp
AccessLog {self.world.artefacts}/cupsd-access_log
ErrorLog {self.error_log}
PageLog {self.world.artefacts}/cupsd-page_log
SystemGroup root
FileDevice No
Sandboxing Relaxed
Printcap {self.root}/printcap
SetEnv ORMELIND_BACKEND_RUNTIME_ROOT {self.world.runtime_root}
""")
        with open(os.path.join(conf, "cupsd.conf"), "w") as f:
            f.write(f"""LogLevel info
Listen {self.socket}
Browsing No
WebInterface No
DefaultAuthType Basic
ErrorPolicy stop-printer
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
{POLICIES}
""")
        self.process = self.world._spawn("cupsd", ["cupsd", "-f", "-c", os.path.join(conf, "cupsd.conf"),
                                                    "-s", os.path.join(conf, "cups-files.conf")],
                                         stdout=subprocess.DEVNULL)
        self.world.env["CUPS_SERVER"] = self.socket
        from harness import wait_for
        wait_for(lambda: self.process.poll() is not None or self.client("lpstat", "-r").returncode == 0,
                 "the private cupsd answering")
        if self.process.poll() is not None:
            raise AssertionError(f"cupsd ended at start; see {self.error_log}")

    def client(self, *command, user=None, stdin=None):
        prefix = ["runuser", "-u", user, "--"] if user else []
        return subprocess.run(prefix + list(command), env=self.world.env, capture_output=True,
                              stdin=stdin, timeout=60)

    def queue_device(self):
        result = self.client("lpstat", "-v", "Ormelind")
        return result.stdout.decode().strip() if result.returncode == 0 else None

    def lp(self, path, title, user=None, claimed_user=None):
        """lp as `user` (the document on standard input), claiming `claimed_user` when given."""
        claim = ["-U", claimed_user] if claimed_user else []
        with open(path, "rb") as document:
            if user:
                return self.client("lp", *claim, "-d", "Ormelind", "-t", title, user=user,
                                   stdin=document)
            return self.client("lp", *claim, "-d", "Ormelind", "-t", title, path)

    def print_file(self, path, title, user=None):
        """Prints with lp (as `user` when given); the job id."""
        result = self.lp(path, title, user)
        output = result.stdout.decode()
        if result.returncode != 0 or "request id is" not in output:
            raise AssertionError(f"lp failed: {output} {result.stderr.decode()}")
        # "request id is Ormelind-3 (1 file(s))"
        return int(output.split("request id is Ormelind-")[1].split()[0])

    def print_files(self, paths, title):
        """One job of several documents, as `lp a b` makes it; the job id."""
        result = self.client("lp", "-d", "Ormelind", "-t", title, *paths)
        output = result.stdout.decode()
        if result.returncode != 0 or f"({len(paths)} file(s))" not in output:
            raise AssertionError(f"lp failed: {output} {result.stderr.decode()}")
        return int(output.split("request id is Ormelind-")[1].split()[0])

    def job_done(self, job):
        """The job's final state word as lpstat lists finished jobs, or None while it runs."""
        result = self.client("lpstat", "-W", "not-completed", "-o", "Ormelind")
        return f"Ormelind-{job} " not in result.stdout.decode() + " "

    def log_lines(self, job):
        try:
            with open(self.error_log, errors="replace") as f:
                return [line.rstrip("\n") for line in f if f"[Job {job}]" in line]
        except FileNotFoundError:
            return []

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
        shutil.rmtree(self.root, ignore_errors=True)
