<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="phone">
        <source>phone</source>
        <translation>Telefon</translation>
    </message>
    <message id="clipboard">
        <source>Clipboard:</source>
        <translation>Zwischenablage:</translation>
    </message>
    <message id="search_results">
        <source>Search results</source>
        <translation>Suchergebnisse</translation>
    </message>
</context>
</TS>
