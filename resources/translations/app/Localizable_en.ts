<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="phone">
        <source>phone</source>
        <translation>phone</translation>
    </message>
    <message id="clipboard">
        <source>Clipboard:</source>
        <translation>Clipboard:</translation>
    </message>
    <message id="search_results">
        <source>Search results</source>
        <translation>Search results</translation>
    </message>
</context>
</TS>
