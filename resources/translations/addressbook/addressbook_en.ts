<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="mobile">
        <source>mobile</source>
        <translation>mobile</translation>
    </message>
    <message id="work">
        <source>work</source>
        <translation>work</translation>
    </message>
    <message id="home">
        <source>home</source>
        <translation>home</translation>
    </message>
    <message id="work fax">
        <source>work fax</source>
        <translation>work fax</translation>
    </message>
    <message id="home fax">
        <source>home fax</source>
        <translation>home fax</translation>
    </message>
    <message id="pager">
        <source>pager</source>
        <translation>pager</translation>
    </message>
    <message id="main">
        <source>main</source>
        <translation>main</translation>
    </message>
    <message id="other">
        <source>other</source>
        <translation>other</translation>
    </message>
</context>
</TS>
