#!/usr/bin/env python3
"""A user's whole road through Ormelind, end to end, in a real window.

    roads.py --road 1|2|3 --build-dir BUILD [--artefacts DIR]

Road 1: first set-up in the preferences, a three-page PDF opened, two pages swapped on the
        thumbnails, a cover sheet, one recipient from the address book and one typed number,
        the send, both outcomes, the report window with one report per recipient holding the
        faxed pages in the new order.
Road 2: the same send with the second recipient failing ("failed", then a dropped connection).
Road 3: the application killed (-9) while a session runs; the next start shows the fax with its
        open transmission and the session poller closes it once the service tells it ended.
"""

import argparse
import base64
import os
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
    world.key("Tab")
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
    time.sleep(0.3)
    world.key("Down", "Return")
    wait_for(lambda: world.settings().get("localUri") == SENDING_LINE, "the chosen sending line stored")
    check(world.settings().get("localSipUri", "").startswith(f"sip:{SENDING_LINE}@"),
          f"the sending line's SIP address: {world.settings().get('localSipUri')!r}")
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


def open_document(world):
    """The user opens the PDF with the open panel (Ctrl+O): its pages become the fax."""
    world.document = os.path.join(world.root, "letter.pdf")
    pages.write_document(world.document)
    world.source_grids = pages.page_grids(world.document, os.path.join(world.root, "source"))
    world.key("ctrl+o")
    wait_for(lambda: any(role == "dialog" for role, _ in world.windows()), "the open panel")
    time.sleep(0.3)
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
    items = wait_for(lambda: len(thumbnails(world)) == 3 and thumbnails(world), "three thumbnails")
    time.sleep(0.5)  # the images fill in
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
    world.wait_widget(world.application(), "the search results", name="Search results")
    time.sleep(0.3)
    world.shot("recipient-search")
    world.key("Return")
    world.type("+49 30 5550 7788,")
    world.shot("recipients-entered")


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


ROADS = {"1": road1}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--road", required=True, choices=sorted(ROADS))
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--artefacts")
    options = parser.parse_args()
    artefacts = options.artefacts or os.path.join(options.build_dir, "e2e-artifacts")
    return run_road(f"road{options.road}", ROADS[options.road], options.build_dir, artefacts)


if __name__ == "__main__":
    sys.exit(main())
