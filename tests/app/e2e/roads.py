#!/usr/bin/env python3
"""A user's whole road through Ormelind, end to end, in a real window.

    roads.py --road 1|2|3|4 --build-dir BUILD [--artefacts DIR]

Road 1: first set-up in the preferences, a three-page PDF opened, two pages swapped on the
        thumbnails, a cover sheet, one recipient from the address book and one typed number,
        the send, both outcomes, the report window with one report per recipient holding the
        faxed pages in the new order.
Road 2: the same send with the second recipient failing ("failed", then a dropped connection).
Road 3: the application killed (-9) while a session runs; the next start shows the fax with its
        open transmission and the session poller closes it once the service tells it ended.
Road hostile-contacts: an address book holding a link to /dev/zero beside its cards; the
        program comes up, says in its log which file it skipped, and finds people by name,
        after the first set-up and again at the next start.
Road 4: printed through a private cupsd while Ormelind does not run: the session bus starts it,
        the printed pages are the document and are sent; a second job is the next document; a
        job of a user without a session fails in CUPS with its message; a text job arrives as
        a PDF made by CUPS's filters.
Road send-repeated: Send pressed again and again, and held down, while the session runs: one session; then
        the service carries out a session start and drops the connection before answering: one
        session, told as failed.
Road huge-image: a PDF of a few hundred bytes whose image claims 2,000,000 x 2,000,000 pixels: the
        preview arrives with that page blank, the window answers, and Quit quits.
Road german: under a German locale, every window (preferences with both panes, the main window
        with a document, the cover sheet, the reports) read through the accessibility bus:
        no name, description or text is one the English catalog has in other words than the
        German one.
"""

import argparse
import base64
import xml.etree.ElementTree as ElementTree
import sqlite3
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pages  # noqa: E402
from harness import Accessible, RoadFailure, check, run_road, wait_for  # noqa: E402

CONTACTS = """BEGIN:VCARD
VERSION:3.0
UID:e2e-anna-berger
N:Berger;Anna;;;
FN:Anna Berger
TEL;TYPE=WORK,FAX:+49 30 5550 1234
END:VCARD
BEGIN:VCARD
VERSION:3.0
UID:e2e-ben-okafor
N:Okafor;Ben;;;
FN:Ben Okafor
TEL;TYPE=HOME,FAX:+49 30 5550 4411
END:VCARD
"""

# The sending line the user picks: the second of the stand-in's two fax lines.
SENDING_LINE = "4930555000102"


def set_up_account(world):
    """First start without an account: the preferences window opens with the focus in the
    account name; the user types name and password and picks the sending line."""
    world.start_app()
    preferences = world.window("Preferences")
    account = world.wait_widget(preferences, "the account name field", name="Account name")
    wait_for(lambda: account.has_state(Accessible.STATE_FOCUSED), "the focus in the account name")
    world.shot("preferences-at-first-start")

    world.type(world.username)
    # Past the account's help button to the password.
    world.key("Tab", "Tab")
    world.type(world.password)
    # Leaving the password field stores the account and asks the service for the fax lines.
    world.key("Tab")
    # The fax line popup (its accessible name is the line it shows) fills once the service
    # answered; the user moves to it with its mnemonic, opens it and picks the second line.
    line_popup = world.wait_widget(preferences, "the fax lines from the service",
                                   role="combo box", contains="+49")
    wait_for(lambda: line_popup.has_state(Accessible.STATE_ENABLED), "the fax line popup enabled")
    check(world.settings().get("username") == world.username, "the account name was not stored")
    check(world.keyring_password() == world.password, "the password is not in the keyring")
    with open(world.settings_path) as settings:
        check(world.password not in settings.read(), "the password was written into the settings")
    world.shot("preferences-account-entered")
    world.key("alt+f")
    wait_for(lambda: line_popup.has_state(Accessible.STATE_FOCUSED), "the focus in the fax line popup")
    world.key("alt+Down")
    # The popup's list shows its rows once it is open.
    wait_for(lambda: line_popup.find(role="list item", max_depth=3), "the fax line popup open")
    world.key("Down", "Return")
    wait_for(lambda: world.settings().get("localUri") == SENDING_LINE, "the chosen sending line stored")
    # The line and its SIP address are two settings, stored one after the other.
    wait_for(lambda: world.settings().get("localSipUri", "").startswith(f"sip:{SENDING_LINE}@"),
             "the sending line's SIP address stored")
    world.shot("preferences-sending-line")
    world.key("ctrl+w")
    wait_for(lambda: not any(n == "Preferences" for _, n in world.windows()) or
             not world.application().find(name="Preferences", showing=True, max_depth=1),
             "the preferences window closed")


def processed_pages(world):
    """Which source page each page of the fax-look preview file shows (None: none of them)."""
    path = os.path.join(world.data_dir, "_processedFaxFile.pdf")
    if not os.path.exists(path):
        return None
    grids = pages.page_grids(path, os.path.join(world.root, "processed"))
    return [match for match, _ in pages.match_pages(grids, world.source_grids)]


def wait_processed_pages(world, expected, what):
    """Waits until the preview file shows the source pages in the expected order."""
    seen = []

    def look():
        try:
            seen[:] = [processed_pages(world)]
        except Exception as error:  # a file being written: look again
            seen[:] = [repr(error)]
            return False
        return seen[0] == expected
    try:
        wait_for(look, what)
    except RoadFailure as failure:
        raise RoadFailure(f"{failure}: the preview shows {seen[0] if seen else None}, expected {expected}")


def wait_open_panel(world):
    """Waits for the open panel with the focus in its file name field."""
    def focused_name_field():
        app = world.application()
        dialogs = [child for child in app.children() if child.role == "dialog"] if app else []
        return any(field.has_state(Accessible.STATE_FOCUSED)
                   for dialog in dialogs for field in dialog.find_all(role="text"))
    wait_for(focused_name_field, "the open panel with the focus in its file name")


def open_document(world):
    """The user opens the PDF with the open panel (Ctrl+O): its pages become the fax."""
    world.document = os.path.join(world.root, "letter.pdf")
    pages.write_document(world.document)
    world.source_grids = pages.page_grids(world.document, os.path.join(world.root, "source"))
    world.key("ctrl+o")
    wait_open_panel(world)
    world.shot("open-panel")
    world.type(world.document)
    world.key("Return")
    wait_processed_pages(world, [0, 1, 2], "the three pages in the preview")
    world.shot("document-opened")


def thumbnails(world):
    """The page thumbnails shown, top to bottom, as accessibles of the thumbnail list."""
    app = world.application()
    lists = [node for node in app.find_all(role="list")
             if node.find(role="list item") is not None and node.extents()[0] < 100]
    if not lists:
        return []
    items = lists[0].find_all(role="list item", max_depth=2)
    return sorted(items, key=lambda item: item.extents()[1])


def swap_pages_on_thumbnails(world):
    """The user drags the third page's thumbnail onto the second: pages 1, 3, 2."""
    wait_for(lambda: len(thumbnails(world)) == 3, "three thumbnails")
    # The images fill in and may move the rows: the drag starts once two looks agree.
    seen = []

    def settled():
        now = [item.extents() for item in thumbnails(world)]
        settled_now = len(now) == 3 and seen == [now]
        seen[:] = [now]
        return settled_now
    wait_for(settled, "the thumbnails in place", interval=0.3)
    items = thumbnails(world)
    world.shot("thumbnails")
    world.drag(items[2].center(), items[1].center())
    wait_processed_pages(world, [0, 2, 1], "the pages in the order 1, 3, 2")
    world.shot("pages-reordered")


def add_cover_sheet(world, subject):
    """The cover-sheet window (Ctrl+K): To, Subject, OK puts the cover page in front."""
    world.key("ctrl+k")
    cover = world.window("Cover Sheet")
    # The editor's fields live in a widget the window draws scaled, so they are looked for in
    # the whole application.
    to = world.wait_widget(world.application(), "the To field", name="To", role="text", showing=False)
    wait_for(lambda: to.has_state(Accessible.STATE_FOCUSED), "the focus in To")
    world.type("Anna Berger")
    world.key("alt+s")
    world.type(subject)
    world.shot("cover-sheet-filled")
    world.click(world.wait_widget(cover, "the OK button", role="push button", name="OK"))
    wait_processed_pages(world, [None, 0, 2, 1], "the cover page in front of the pages")
    world.shot("cover-sheet-added")


def enter_recipients(world):
    """One recipient from the address book by part of her name, one typed number."""
    field = world.wait_widget(world.application(), "the recipient field", name="Recipients",
                              role="text")
    world.click(field)
    wait_for(lambda: field.has_state(Accessible.STATE_FOCUSED), "the focus in the recipient field")
    world.type("Berg")
    # The result list draws its rows itself; its showing is what can be seen from outside.
    results = world.wait_widget(world.application(), "the search results", name="Search results")
    # The chosen hit is the list's description.
    wait_for(lambda: "Berger" in results.description, "Anna Berger chosen in the search results")
    world.shot("recipient-search")
    world.key("Return")
    world.type("+49 30 5550 7788,")
    world.shot("recipients-entered")


def type_recipient_with_session_held(world):
    """The typed number as the one recipient; sessions stay queued until the step is shortened
    again."""
    field = world.wait_widget(world.application(), "the recipient field", name="Recipients", role="text")
    world.click(field)
    world.type("+49 30 5550 7788,")
    world.sim("/control/step", {"stepMs": 3600 * 1000})


ANNA = "+493055501234"
TYPED = "+493055507788"


def digits(text):
    return "".join(c for c in text or "" if c.isdigit())


def history(world):
    """The faxes of the history store as another program reads the file: number, file name,
    reasons of its transmissions."""
    path = os.path.join(world.data_dir, "Velcaro.sqlite")
    if not os.path.exists(path):
        return []
    store = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)
    try:
        faxes = store.execute('SELECT Z_PK, "number", "file" FROM "Fax" ORDER BY Z_PK').fetchall()
        result = []
        for key, number, file_name in faxes:
            rows = store.execute('SELECT "reason", "sessionID" FROM "Connection" WHERE "fax" = ? '
                                 'ORDER BY Z_PK', (key,)).fetchall()
            result.append({"number": number, "file": file_name, "reasons": [r for r, _ in rows],
                           "sessions": [session for _, session in rows]})
        return result
    finally:
        store.close()


def report_file(world, fax):
    name = os.path.basename(fax["file"] or "")
    if not name:
        return None
    # A chosen report folder, else "Documents"; the application support folder itself holds
    # the kept copies of the sent documents under the same names.
    folders = [os.path.join(world.data_dir, "Documents")]
    chosen = world.settings().get("faxReportSavePath")
    if chosen and os.path.abspath(chosen) != os.path.abspath(world.data_dir):
        folders.insert(0, chosen)
    for folder in folders:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return candidate
    return None


def send_and_see_outcomes(world, expected, during=None, send_button=None):
    """Sends (Ctrl+Return, or a click on `send_button`) and waits for one notification per
    recipient; `expected` maps each number to True (sent) or False (failed). `during` runs
    while the send goes on."""
    if send_button:
        world.click(send_button)
    else:
        world.key("ctrl+Return")
    world.shot("sending")
    if during:
        during()
    wait_for(lambda: len(world.notifications()) >= len(expected), "a notification per recipient",
             timeout=120)
    shown = [(n["summary"], n["body"]) for n in world.notifications()]
    for number, sent in expected.items():
        word = "sent" if sent else "failed"
        check(any(digits(number) in digits(title) and word in body for title, body in shown),
              f"no notification that the fax to {number} {word}: {shown}")
    world.shot("outcomes")

    def closed():
        faxes = history(world)
        return len(faxes) == len(expected) and all(f["reasons"] and all(r is not None for r in f["reasons"])
                                                   for f in faxes) and faxes
    faxes = wait_for(closed, "both transmissions closed in the history", timeout=60)
    by_digits = {digits(number): sent for number, sent in expected.items()}
    for fax in faxes:
        sent = by_digits.get(digits(fax["number"]))
        check(sent is not None, f"a fax to an unexpected number {fax['number']}")
        check((fax["reasons"][-1] == "0") == sent,
              f"fax to {fax['number']}: reason {fax['reasons'][-1]!r}, expected {'sent' if sent else 'failed'}")
    return faxes


def shown_number(number):
    """A Berlin number of these roads as the windows show it: "+49 30 55501234"."""
    if number.startswith("+4930"):
        return "+49 30 " + number[5:]
    return number


def check_reports(world, faxes, expected_pages):
    """Each fax has its report file, whose pages after the report's own are the faxed pages in
    the order sent."""
    for fax in faxes:
        path = wait_for(lambda: report_file(world, fax), f"the report of the fax to {fax['number']}")
        grids = pages.page_grids(path, os.path.join(world.root, "report"))
        matches = [m for m, _ in pages.match_pages(grids, world.source_grids)]
        check(len(matches) > len(expected_pages) and matches[-len(expected_pages):] == expected_pages,
              f"report of the fax to {fax['number']}: pages match {matches}, expected the report "
              f"page(s) then {expected_pages}")
    world.key("ctrl+r")
    reports = world.window("Reports")
    # A failed fax's cell names its number, as written elsewhere, and says that it failed.
    wait_for(lambda: all(reports.find(role="cell", contains=shown_number(fax["number"]))
                         for fax in faxes),
             "the faxes listed in the report window")
    world.shot("report-window")


def road1(world):
    world.write_contacts(CONTACTS)
    set_up_account(world)
    # The service was asked with the account just entered (labels carry no text interface on
    # the accessibility bus, so the balance is seen on the screenshot, not read).
    credentials = "Basic " + base64.b64encode(f"{world.username}:{world.password}".encode()).decode()
    wait_for(lambda: any(r["headers"].get("Authorization", r["headers"].get("authorization")) == credentials
                         for r in world.sim_requests("rondexa.BalanceGet")),
             "a balance request with the new account")
    world.shot("main-window-after-set-up")
    open_document(world)
    swap_pages_on_thumbnails(world)
    add_cover_sheet(world, "Road one")
    enter_recipients(world)
    faxes = send_and_see_outcomes(world, {ANNA: True, TYPED: True})
    check_reports(world, faxes, [None, 0, 2, 1])


def road2(world):
    """The same road; the service fails the second recipient: a "failed" status, then the
    connection drops on the next status request."""
    world.write_contacts(CONTACTS)
    set_up_account(world)
    open_document(world)
    swap_pages_on_thumbnails(world)
    add_cover_sheet(world, "Road two")
    enter_recipients(world)

    def fail_second_recipient():
        # Once the first recipient's outcome is out, the next session to end fails; after its
        # outcome the service's connections drop.
        wait_for(lambda: len(world.notifications()) >= 1, "the first recipient's outcome", timeout=90)
        world.sim("/control", {"method": "rondexa.SessionStatusGet", "count": 1, "sessionOutcome": "failed"})
        wait_for(lambda: len(world.notifications()) >= 2, "the second recipient's outcome", timeout=90)
        world.sim("/control", {"method": "*", "count": 2, "drop": True})
    faxes = send_and_see_outcomes(world, {ANNA: True, TYPED: False}, during=fail_second_recipient)
    failed = next(f for f in faxes if digits(f["number"]) == digits(TYPED))
    check(failed["reasons"][-1].lstrip("-").isdigit() and failed["reasons"][-1] != "0",
          f"the failed fax's code: {failed['reasons'][-1]!r}")
    world.sim("/control/reset", {})
    # The window still answers: the report window opens and shows both reports.
    check_reports(world, faxes, [None, 0, 2, 1])


def road3(world):
    """The application killed while a session runs; the next start finds the fax with its open
    transmission, and the session poller closes it once the service tells the session ended."""
    world.write_contacts(CONTACTS)
    set_up_account(world)
    open_document(world)
    type_recipient_with_session_held(world)
    world.key("ctrl+Return")

    def open_transmission():
        faxes = history(world)
        return faxes and faxes[0]["sessions"] and faxes[0]["sessions"][-1] and faxes[0]["reasons"][-1] is None and faxes
    wait_for(open_transmission, "a running session in the history", timeout=60)
    world.shot("session-running")
    saved = {name: os.path.getsize(os.path.join(world.data_dir, name))
             for name in os.listdir(world.data_dir)
             if not name.startswith(("_", "Velcaro")) and os.path.isfile(os.path.join(world.data_dir, name))}
    world.kill_app()

    faxes = history(world)
    check(len(faxes) == 1 and digits(faxes[0]["number"]) == digits(TYPED) and faxes[0]["reasons"][-1] is None,
          f"after the kill the history holds {faxes}")
    session = faxes[0]["sessions"][-1]
    world.sim("/control/reset", {})
    world.start_app()
    wait_for(lambda: world.application() and world.application().find(name="Recipients", role="text"),
             "the main window after the restart")
    # The poller asks at start and keeps the transmission open while the session runs.
    wait_for(lambda: any(session in r.get("body", "") for r in world.sim_requests("rondexa.SessionStatusGet")),
             "the poller asking for the running session")
    check(history(world)[0]["reasons"][-1] is None, "the transmission was closed while its session ran")
    for name, size in saved.items():
        path = os.path.join(world.data_dir, name)
        check(os.path.isfile(path) and os.path.getsize(path) == size,
              f"{name} was lost or changed after the kill")
    world.key("ctrl+r")
    world.window("Reports")
    world.shot("history-after-restart")

    world.sim("/control/step", {"stepMs": 0})
    wait_for(lambda: history(world)[0]["reasons"][-1] == "0", "the poller closing the transmission as sent",
             timeout=30)
    wait_for(lambda: report_file(world, history(world)[0]), "the report the poller had rebuilt")
    world.shot("closed-by-the-poller")


def search_finds(world, text, expected):
    """Types a search into the recipient field, takes the first hit with Return and sees the
    person's token; Escape empties the field again."""
    field = world.wait_widget(world.application(), "the recipient field", name="Recipients",
                              role="text")

    def focused():
        # A window that has just come up may not take the first click yet.
        if not field.has_state(Accessible.STATE_FOCUSED):
            world.click(field)
        return field.has_state(Accessible.STATE_FOCUSED)
    wait_for(focused, "the focus in the recipient field", interval=1)
    world.type(text)
    # The result list draws its rows itself; its showing is what can be seen from outside.
    world.wait_widget(world.application(), "the search results", name="Search results")
    world.shot(f"search-{text.lower()}")
    world.key("Return")
    wait_for(lambda: expected in field.description, f"{expected} as a token in the recipient field")
    world.shot(f"token-{text.lower()}")
    world.key("Escape")


def road_hostile_contacts(world):
    world.write_contacts(CONTACTS)
    os.symlink("/dev/zero", os.path.join(world.contacts_dir, "zero.vcf"))
    set_up_account(world)
    search_finds(world, "Okaf", "Ben Okafor")

    world.kill_app(signal.SIGTERM)
    world.start_app()
    wait_for(lambda: world.application() and world.application().find(name="Recipients", role="text"),
             "the main window at the next start")
    search_finds(world, "Berg", "Anna Berger")
    log = world.app_log()
    zero = os.path.join(world.contacts_dir, "zero.vcf")
    check(f"Could not read vCard file at path: {zero}" in log,
          "the log naming the skipped file")


def ormelind_on_bus(world):
    return world.session_bus.name_has_owner("com.calnivo.Ormelind")


def road4(world):
    """Printed: the queue that the first start added takes a three-page PDF from lp while
    Ormelind does not run; the session bus starts it and the pages are the document, which is
    sent. A second job while it runs is the next document. A job of a user without a session
    fails in CUPS with its message and leaves no file."""
    import printing
    cups = printing.PrivateCups(world)
    world.on_stop(cups.stop)
    cups.start()
    # The session bus starts Ormelind with the desktop's environment (as a desktop's session
    # hands its display to the bus), from a service file as an installation puts in place, in
    # the only folder of service files the road's bus reads.
    with open(os.path.join(world.dbus_services, "com.calnivo.Ormelind.service"), "w") as f:
        f.write(f"[D-BUS Service]\nName=com.calnivo.Ormelind\nExec={os.path.join(world.bin, 'ormelind')}\n")
    world.session_bus.call_blocking(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "UpdateActivationEnvironment", "a{ss}",
        ({"DISPLAY": world.env["DISPLAY"], "QT_QPA_PLATFORM": "xcb",
          "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "CUPS_SERVER": world.env["CUPS_SERVER"]},))

    # The first start adds the print queue (root may, without being asked).
    set_up_account(world)
    device = wait_for(cups.queue_device, "the print queue added at the first start")
    check("ormelind:/" in device, f"the queue's device: {device!r}")
    world.key("ctrl+q")
    world.app_may_end = True
    wait_for(lambda: world.app.poll() is not None and not ormelind_on_bus(world), "Ormelind ended")

    world.document = os.path.join(world.root, "letter.pdf")
    pages.write_document(world.document)
    world.source_grids = pages.page_grids(world.document, os.path.join(world.root, "source"))
    first = cups.print_file(world.document, "Letter \"$(touch /tmp/ormelind-e2e-ran)\" `id`")
    wait_for(lambda: ormelind_on_bus(world), "Ormelind started by the session bus", timeout=90)
    wait_for(lambda: cups.job_done(first), "the first job done in CUPS")
    world.activated_pid = int(world.session_bus.call_blocking(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", "s", ("com.calnivo.Ormelind",)))
    started = os.path.realpath(f"/proc/{world.activated_pid}/exe")
    check(started == os.path.realpath(os.path.join(world.bin, "ormelind")),
          f"the bus started {started}, not the build's Ormelind")
    wait_processed_pages(world, [0, 1, 2], "the printed pages in the preview")
    check(not os.path.exists("/tmp/ormelind-e2e-ran"), "the job's title ran")
    world.shot("printed-document")
    check(not any("ERROR" in line for line in cups.log_lines(first)),
          f"the first job: {cups.log_lines(first)}")

    field = world.wait_widget(world.application(), "the recipient field", name="Recipients", role="text")
    world.click(field)
    world.type("+49 30 5550 7788,")
    send = world.wait_widget(world.application(), "the Send button", role="push button", name="Send")
    wait_for(lambda: send.has_state(Accessible.STATE_ENABLED), "Send enabled with the recipient")
    faxes = send_and_see_outcomes(world, {TYPED: True}, send_button=send)
    check_reports(world, faxes, [0, 1, 2])

    # A second job while Ormelind runs: its two pages are the next document.
    second_document = os.path.join(world.root, "second.pdf")
    pages.write_document(second_document, [pages.BLOCKS[2], pages.BLOCKS[0]])
    second = cups.print_file(second_document, "Second")
    wait_processed_pages(world, [2, 0], "the second job's pages in the preview")
    check(cups.job_done(second), "the second job is not done")
    world.shot("second-printed-document")

    # A job of a user without a session (nobody): the backend, now that user, finds no
    # runtime folder; the job fails with its message, the queue stays ready, nothing is left.
    delivered = sorted(os.listdir(os.path.join(world.env["XDG_RUNTIME_DIR"], "ormelind-print")))
    # Once taken, a job's copy leaves the runtime folder, which lives in memory.
    check(delivered == [], f"copies of jobs taken in left in the runtime folder: {delivered}")
    # Claiming to be the session's user is refused: the queue takes jobs from authenticated
    # users only, and a job goes to whoever printed it.
    claimed = cups.lp(world.document, "Claimed", user="nobody", claimed_user="root")
    check(claimed.returncode != 0 and "request id" not in claimed.stdout.decode(),
          f"a job claiming another owner was taken: {claimed.stdout.decode()}")
    third = cups.print_file(world.document, "Nobody's", user="nobody")
    wait_for(lambda: cups.job_done(third), "the job of a user without a session ended")
    wait_for(lambda: any("has no running session" in line for line in cups.log_lines(third)),
             "the backend's message in the scheduler's log")
    # The queue's state, which every user sees, names no one.
    check(not any("nobody" in line for line in cups.log_lines(third) if "has no running session" in line),
          f"the failed job's message names its owner: {cups.log_lines(third)}")
    check(any('queued by "nobody"' in line for line in cups.log_lines(third)),
          f"the job's owner is not the user who printed it: {cups.log_lines(third)}")
    states = cups.client("lpstat", "-W", "completed", "-l", "-o", "Ormelind").stdout.decode()
    check(f"Ormelind-{third} " in states, f"the failed job among the finished jobs: {states}")
    printer = cups.client("lpstat", "-p", "Ormelind").stdout.decode()
    check("disabled" not in printer, f"the queue stopped after a failed job: {printer}")
    check(sorted(os.listdir(os.path.join(world.env["XDG_RUNTIME_DIR"], "ormelind-print"))) == delivered,
          "a file was left by the failed job")
    check(os.listdir(world.runtime_root) == [str(os.getuid())], "the failed job made a runtime folder")
    wait_processed_pages(world, [2, 0], "the second document still in the window")

    # A plain text job: CUPS's filters make it a PDF, which becomes the next document.
    text = os.path.join(world.root, "note.txt")
    with open(text, "w") as f:
        f.write("A note printed from a text editor.\n")
    note = cups.print_file(text, "note.txt")
    wait_processed_pages(world, [None], "the text job as a one-page document")
    check(not any(line.startswith("E ") for line in cups.log_lines(note)),
          f"the text job: {cups.log_lines(note)}")
    world.shot("text-job-printed")

    # Jobs of several documents: every page of every document, in order, as one document.
    # Without a filter CUPS hands the backend only the first file; text comes through CUPS's
    # filters, each document's PDF after the one before on the backend's standard input.
    other_text = os.path.join(world.root, "other-note.txt")
    with open(other_text, "w") as f:
        f.write("A second note.\n")
    for paths, expected, what in (
            ([world.document, second_document], [0, 1, 2, 2, 0], "two PDFs"),
            ([text, other_text], [None, None], "two text files"),
            ([second_document, text], [2, 0, None], "a PDF and a text file")):
        job = cups.print_files(paths, what)
        wait_processed_pages(world, expected, f"the job of {what} as one document")
        wait_for(lambda: cups.job_done(job), f"the job of {what} done in CUPS")
        check(not any(line.startswith("E ") for line in cups.log_lines(job)),
              f"the job of {what}: {cups.log_lines(job)}")
    world.shot("several-documents-printed")


def road_send_repeated(world):
    """Send pressed again and again while a send runs gives one session; a session start whose
    answer the service drops reaches the service once and is told as failed."""
    set_up_account(world)
    open_document(world)
    type_recipient_with_session_held(world)
    world.xdotool("key", "--delay", "20", *(["ctrl+Return"] * 10))
    world.xdotool("keydown", "ctrl+Return")
    time.sleep(1.5)  # held down: the key repeats
    world.xdotool("keyup", "ctrl+Return")
    world.shot("send-pressed-repeatedly")
    wait_for(lambda: world.sim_requests("rondexa.SessionInitiate"), "the session start", timeout=60)
    # The presses were queued before the session is let go; the outcome comes only after a
    # status request that follows them.
    world.sim("/control/step", {"stepMs": 0})
    wait_for(lambda: len(world.notifications()) >= 1, "the outcome of the first send", timeout=60)
    check("sent" in world.notifications()[0]["body"], f"first outcome: {world.notifications()[0]}")
    # Every send that was started has ended once Send is enabled again.
    send = world.wait_widget(world.application(), "the Send button", role="push button", name="Send")
    wait_for(lambda: send.has_state(Accessible.STATE_ENABLED), "Send enabled after the send", timeout=60)
    starts = world.sim_requests("rondexa.SessionInitiate")
    check(len(starts) == 1, f"{len(starts)} session starts for one send")
    check(len(world.notifications()) == 1, f"outcomes of one send: {world.notifications()}")

    # The service starts the session, then the connection closes before its answer.
    world.sim("/control/reset", {})
    world.sim("/control", {"method": "rondexa.SessionInitiate", "count": 1, "dropAnswer": True})
    world.key("ctrl+Return")
    wait_for(lambda: len(world.notifications()) >= 2, "the outcome of the second send", timeout=60)
    outcome = world.notifications()[1]
    check("failed" in outcome["body"], f"second outcome: {outcome}")
    starts = world.sim_requests("rondexa.SessionInitiate")
    check(len(starts) == 1, f"the dropped session start reached the service {len(starts)} times")
    faxes = wait_for(lambda: len(history(world)) == 2 and history(world)[1]["reasons"][-1] is not None
                     and history(world), "the second transmission closed", timeout=60)
    check(faxes[1]["reasons"][-1] == "-2", f"the dropped session start's code: {faxes[1]['reasons'][-1]!r}")
    send = world.wait_widget(world.application(), "the Send button", role="push button", name="Send")
    wait_for(lambda: send.has_state(Accessible.STATE_ENABLED), "the window out of progress mode")
    world.shot("connection-dropped")


def road_huge_image(world):
    set_up_account(world)
    world.document = os.path.join(world.root, "huge-image.pdf")
    pages.write_huge_image_document(world.document)
    world.key("ctrl+o")
    wait_open_panel(world)
    world.type(world.document)
    world.key("Return")

    def two_pages():
        path = os.path.join(world.data_dir, "_processedFaxFile.pdf")
        try:
            return os.path.exists(path) and len(pages.page_grids(path, os.path.join(world.root, "processed"))) == 2
        except Exception:  # a file being written: look again
            return False
    wait_for(two_pages, "the preview of both pages", timeout=60)
    world.shot("huge-image-previewed")
    # The window answers: a recipient can be typed.
    field = world.wait_widget(world.application(), "the recipient field", name="Recipients", role="text")
    world.click(field)
    world.type("+49 30 5550 7788")
    wait_for(lambda: "7788" in (field.text() or ""), "the typed number in the recipient field")
    world.app_may_end = True
    world.key("ctrl+q")
    try:
        world.app.wait(timeout=30)
    except Exception:
        raise RoadFailure("the application was still running 30 seconds after Quit")


CATALOGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "resources",
                        "translations", "app")


def english_only_texts():
    """The texts the English catalog has and the German one words differently, as a user
    meets them (no mnemonic marker, no trailing ellipsis)."""
    def plain(text):
        text = (text or "").replace("&", "").strip()
        for tail in ("…", "..."):
            if text.endswith(tail):
                text = text[:-len(tail)]
        return text.strip()

    def read(language):
        root = ElementTree.parse(os.path.join(CATALOGS, f"Localizable_{language}.ts")).getroot()
        return {m.get("id"): plain(m.findtext("translation")) for m in root.iter("message")}
    english, german = read("en"), read("de")
    return plain, {text for key, text in english.items()
                   if text and key in german and german[key] != text}


def english_in(world, english_only, plain):
    """Every name, description and text of the application's accessibility tree that is only
    in the English catalog."""
    found = set()
    for node, _ in world.application().walk():
        texts = []
        for read in (lambda: node.name, lambda: node.description, node.text):
            try:
                texts.append(read())
            except Exception:  # an object without that interface, or one that went away
                continue
        for text in texts:
            if plain(text) in english_only:
                try:
                    role = node.role
                except Exception:
                    role = "?"
                found.add(f"[{role}] {text!r}")
    return found


def road_german(world):
    plain, english_only = english_only_texts()
    check(len(english_only) > 50, f"the English catalog's own texts: only {len(english_only)}")
    world.env.update({"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8", "LANGUAGE": "de"})
    found = set()

    def read(step):
        world.shot(step)
        found.update(english_in(world, english_only, plain))

    # The first start opens the preferences; the account is entered in German captions.
    world.start_app()
    preferences = world.window("Einstellungen")
    account = world.wait_widget(preferences, "the account name field", name="Kontoname")
    wait_for(lambda: account.has_state(Accessible.STATE_FOCUSED), "the focus in the account name")
    world.type(world.username)
    # Past the account's help button to the password.
    world.key("Tab", "Tab")
    world.type(world.password)
    world.key("Tab")
    world.wait_widget(preferences, "the fax lines from the service", role="combo box", contains="+49")
    read("preferences-general")
    world.click(world.wait_widget(preferences, "the System pane", name="System", role="check box"))
    world.wait_widget(preferences, "the report folder", name="Berichtsordner", role="text")
    read("preferences-system")
    world.key("ctrl+w")
    wait_for(lambda: not world.application().find(name="Einstellungen", showing=True, max_depth=1),
             "the preferences window closed")

    # The main window names the document it holds.
    open_document(world)
    world.window("letter.pdf – Ormelind")
    read("main-window")

    world.key("ctrl+k")
    cover = world.window("Deckblatt")
    read("cover-sheet")
    world.click(world.wait_widget(cover, "the OK button", role="push button", name="OK"))
    wait_processed_pages(world, [None, 0, 1, 2], "the cover page in front of the pages")
    main = world.window("letter.pdf – Ormelind")
    world.click(world.wait_widget(main, "the Reports button", name="Berichte", role="push button"))
    world.window("Berichte")
    read("reports")
    check(not found, "English under a German locale:\n  " + "\n  ".join(sorted(found)))


ROADS = {"1": road1, "2": road2, "3": road3, "4": road4, "hostile-contacts": road_hostile_contacts,
         "send-repeated": road_send_repeated, "huge-image": road_huge_image, "german": road_german}
ROAD_OPTIONS = {"4": {"bus_in_runtime_folder": True}}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--road", required=True, choices=sorted(ROADS))
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--artefacts")
    options = parser.parse_args()
    artefacts = options.artefacts or os.path.join(options.build_dir, "e2e-artifacts")
    if options.road == "4":
        import printing
        why = printing.unavailable(os.path.abspath(options.build_dir))
        if why:
            print(f"[road4] skipped: {why}", flush=True)
            return 77
    return run_road(f"road{options.road}", ROADS[options.road], options.build_dir, artefacts,
                    **ROAD_OPTIONS.get(options.road, {}))


if __name__ == "__main__":
    sys.exit(main())
