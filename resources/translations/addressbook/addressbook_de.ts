<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="mobile">
        <source>mobile</source>
        <translation>Mobil</translation>
    </message>
    <message id="work">
        <source>work</source>
        <translation>Arbeit</translation>
    </message>
    <message id="home">
        <source>home</source>
        <translation>Privat</translation>
    </message>
    <message id="work fax">
        <source>work fax</source>
        <translation>Fax geschäftlich</translation>
    </message>
    <message id="home fax">
        <source>home fax</source>
        <translation>Fax privat</translation>
    </message>
    <message id="pager">
        <source>pager</source>
        <translation>Pager</translation>
    </message>
    <message id="main">
        <source>main</source>
        <translation>Hauptnummer</translation>
    </message>
    <message id="other">
        <source>other</source>
        <translation>Andere</translation>
    </message>
</context>
</TS>
