/*
 * Checks the XML-RPC wire layer: the exact bytes the encoder writes for each parameter type, how
 * the decoder reads responses, faults and damaged or hostile bodies, a round trip against a Python
 * standard-library server, and how the connection builds its Basic authorization and request. Each
 * data-driven slot pairs a _data table with a slot that fetches one row and compares one result.
 * Credentials come from UserDefaults and an in-memory keychain installed once in initTestCase.
 * cleanup empties both after every row, so no row inherits another row's account or password.
 */
#include "core/service/CVRestConnection.h"
#include "core/service/XMLRPCDecoder.h"
#include "core/service/XMLRPCEncoder.h"
#include "platform/InstallationSettings.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimeZone>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Inserts params verbatim with no whitespace between elements, so expected encoder output must
// match byte for byte.
QByteArray call(const QByteArray& method, const QByteArray& params)
{
    return "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName><params>" +
           params + "</params></methodCall>";
}

// Builds a call to method m with one parameter whose typed value element is given, the shape most
// encoder rows expect.
QByteArray oneParam(const QByteArray& typed)
{
    return call("m", "<param><value>" + typed + "</value></param>");
}

// Puts newlines between elements, so decoder rows also show that whitespace between tags is
// ignored.
QByteArray response(const QByteArray& value)
{
    return "<?xml version=\"1.0\"?>\n<methodResponse>\n<params>\n<param>\n<value>" + value +
           "</value>\n</param>\n</params>\n</methodResponse>\n";
}

// Unlike response(), it has no whitespace between tags; callers supply the struct members through
// member().
QByteArray faultResponse(const QByteArray& members)
{
    return "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>" + members +
           "</struct></value></fault></methodResponse>";
}

// Name and typed value are inserted unescaped, so callers can pass names with spaces or a nested
// struct.
QByteArray member(const QByteArray& name, const QByteArray& typed)
{
    return "<member><name>" + name + "</name><value>" + typed + "</value></member>";
}

// An empty result makes standardServerPeer skip rather than fail.
QString python3()
{
    // The distribution's interpreter first: version-manager shims depend on HOME, which each
    // test run replaces.
    if (QFileInfo::exists(u"/usr/bin/python3"_s))
        return u"/usr/bin/python3"_s;
    return QStandardPaths::findExecutable(u"python3"_s);
}

} // namespace

class ServiceWireTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void encoderWireForm_data();
    void encoderWireForm();

    void decoder_data();
    void decoder();
    void decoderFault_data();
    void decoderFault();
    void decoderSurvivesDeepNesting();

    void standardServerPeer();

    void authorizationValue_data();
    void authorizationValue();
    void requestOfOneCall();

private:
    // Shared with KeychainAccess as its store, so cleanup clears the same items that the code
    // under test reads.
    std::shared_ptr<InMemoryKeychain> m_keychain;
};

void ServiceWireTest::initTestCase()
{
    // A date read in local time instead of UTC passes unseen in UTC (CTest sets TZ).
    QVERIFY2(QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8)).offsetFromUtc() != 0,
             "run with a local time zone other than UTC, e.g. TZ='<+0530>-5:30'");
    // Test mode points QStandardPaths at test locations, away from the user's real standard paths.
    QStandardPaths::setTestModeEnabled(true);
    m_keychain = std::make_shared<InMemoryKeychain>();
    // Installed before any test runs, so both storePassword and CVRestConnection go through the
    // in-memory store.
    KeychainAccess::setStore(m_keychain);
}

void ServiceWireTest::cleanup()
{
    // QTest calls cleanup after every data row as well; without this, the "no account name" row
    // would still see the username stored by earlier rows.
    m_keychain->clear();
    UserDefaults::standardUserDefaults().removeObjectForKey(u"username"_s);
}

void ServiceWireTest::encoderWireForm_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("parameters");
    QTest::addColumn<QByteArray>("expected");

    // An empty parameter list still writes an empty params element rather than leaving it out.
    QTest::newRow("no parameters: empty params element")
        << u"rondexa.BalanceGet"_s << QVariantList{} << call("rondexa.BalanceGet", QByteArray());
    // & is replaced first, so an entity already in the input is escaped again: "&#38;" becomes
    // "&#38;#38;". Quotes and apostrophes pass through unchanged, and numeric references are used
    // instead of named entities.
    QTest::newRow("escaping: & > < only, in that order")
        << u"m"_s << QVariantList{u"a&b<c>d\"e'f &#38;"_s}
        << oneParam("<string>a&#38;b&#60;c&#62;d\"e'f &#38;#38;</string>");
    QTest::newRow("escaping: < without &")
        << u"m"_s << QVariantList{u"a<b"_s} << oneParam("<string>a&#60;b</string>");
    QTest::newRow("escaping: > without &")
        << u"m"_s << QVariantList{u"a>b"_s} << oneParam("<string>a&#62;b</string>");
    QTest::newRow("method name escaped")
        << u"a<b&c"_s << QVariantList{} << call("a&#60;b&#38;c", QByteArray());
    // The expected bytes are the UTF-8 form of the input; non-ASCII text gets no character
    // references.
    QTest::newRow("non-ASCII as UTF-8") << u"m"_s << QVariantList{u"Grüße €"_s}
                                        << oneParam("<string>Gr\xc3\xbc\xc3\x9f"
                                                    "e \xe2\x82\xac</string>");
    // A null QString still produces a string element, with empty content.
    QTest::newRow("empty string") << u"m"_s << QVariantList{QString()}
                                  << oneParam("<string></string>");
    QTest::newRow("int") << u"m"_s << QVariantList{-42} << oneParam("<i4>-42</i4>");
    // A value beyond 32 bits keeps the i4 tag and is written whole: 5000000000 is neither wrapped
    // nor rejected.
    QTest::newRow("64-bit number still i4")
        << u"m"_s << QVariantList{qint64(5000000000)} << oneParam("<i4>5000000000</i4>");
    QTest::newRow("double") << u"m"_s << QVariantList{-2.25} << oneParam("<double>-2.25</double>");
    // 1e20 is written out as 1 followed by twenty zeros, with no exponent.
    QTest::newRow("double without exponent")
        << u"m"_s << QVariantList{1e20} << oneParam("<double>100000000000000000000</double>");
    QTest::newRow("boolean") << u"m"_s << QVariantList{true, false}
                             << call("m", "<param><value><boolean>1</boolean></value></param>"
                                          "<param><value><boolean>0</boolean></value></param>");
    // An offset of 7200 s is two hours east of UTC, so 06:07:08 local becomes 04:07:08 and gets
    // the Z suffix.
    QTest::newRow("date in GMT")
        << u"m"_s << QVariantList{QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8), QTimeZone(7200))}
        << oneParam("<dateTime.iso8601>20240305T04:07:08Z</dateTime.iso8601>");
    // The explicit length of 5 keeps the bytes after the leading zero byte, where a plain C string
    // would end.
    QTest::newRow("bytes") << u"m"_s
                           << QVariantList{QByteArray("\x00\xff"
                                                      "abc",
                                                      5)}
                           << oneParam("<base64>AP9hYmM=</base64>");
    // Nested lists become nested arrays, and an empty list becomes an empty data element.
    QTest::newRow("array in order")
        << u"m"_s << QVariantList{QVariantList{1, u"x"_s, QVariantList{}}}
        << oneParam("<array><data><value><i4>1</i4></value><value><string>x</string></value>"
                    "<value><array><data></data></array></value></data></array>");
    // QVariantMap iterates in key order, so "a&" comes before "b". Member names are escaped the
    // same way strings are.
    QTest::newRow("struct: map order, escaped names")
        << u"m"_s << QVariantList{QVariantMap{{u"b"_s, 1}, {u"a&"_s, u"x"_s}}}
        << oneParam("<struct><member><name>a&#38;</name><value><string>x</string></value>"
                    "</member><member><name>b</name><value><i4>1</i4></value></member>"
                    "</struct>");
    QTest::newRow("parameters in order")
        << u"m"_s << QVariantList{u"one"_s, 2}
        << call("m", "<param><value><string>one</string></value></param>"
                     "<param><value><i4>2</i4></value></param>");
}

void ServiceWireTest::encoderWireForm()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, parameters);
    QFETCH(QByteArray, expected);
    QCOMPARE(XMLRPCEncoder(method, parameters).encode(), expected);
}

void ServiceWireTest::decoder_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariant>("expected");

    // The zone the decoder is expected to give dates that carry no suffix.
    const QDateTime when(QDate(2024, 3, 5), QTime(6, 7, 8), QTimeZone::utc());

    // Every integer decodes as qint64 whichever tag it uses; spaces around the digits are ignored.
    QTest::newRow("int") << response("<int> 42 </int>") << QVariant(qint64(42));
    QTest::newRow("i4 negative") << response("<i4>-7</i4>") << QVariant(qint64(-7));
    QTest::newRow("double") << response("<double>\n2.5\n</double>") << QVariant(2.5);
    QTest::newRow("boolean 1") << response("<boolean>1</boolean>") << QVariant(true);
    QTest::newRow("boolean 0") << response("<boolean>0</boolean>") << QVariant(false);
    // Only the text 1 reads as true; anything else, including the word true, gives false.
    QTest::newRow("boolean true is false")
        << response("<boolean>true</boolean>") << QVariant(false);
    // Numeric and named entities both decode, and surrounding whitespace is trimmed.
    QTest::newRow("string trimmed")
        << response("<string> \n a &#38; &lt;b&gt; \t\n</string>") << QVariant(u"a & <b>"_s);
    // A value with no type element is read as a string and trimmed like one.
    QTest::newRow("untyped value trimmed")
        << response("\n  plain text  \n") << QVariant(u"plain text"_s);
    QTest::newRow("empty string") << response("<string/>") << QVariant(QString());
    // The compact and dashed forms both decode as UTC; the non-UTC local zone required in
    // initTestCase makes a local-time reading fail here.
    QTest::newRow("date compact") << response(
                                         "<dateTime.iso8601>20240305T06:07:08</dateTime.iso8601>")
                                  << QVariant(when);
    QTest::newRow("date with dashes")
        << response("<dateTime.iso8601>2024-03-05T06:07:08</dateTime.iso8601>") << QVariant(when);
    // An unparseable date decodes to a null QVariant, not to an invalid QDateTime.
    QTest::newRow("date unreadable is null")
        << response("<dateTime.iso8601>5 March 2024</dateTime.iso8601>") << QVariant();
    // Line breaks inside base64 text are skipped.
    QTest::newRow("base64 with line breaks") << response("<base64>AP9h\nYmM=\n</base64>")
                                             << QVariant(QByteArray("\x00\xff"
                                                                    "abc",
                                                                    5));
    QTest::newRow("array in document order, null kept in its place")
        << response("<array><data><value><i4>1</i4></value><value>two</value><value><nil/></value>"
                    "<value><array><data/></array></value></data></array>")
        << QVariant(QVariantList{qint64(1), u"two"_s, QVariant(), QVariantList{}});
    // The first name is trimmed to match the later one, which overwrites it. The member with an
    // unreadable date and the nil member are both dropped, and the nested struct decodes
    // recursively.
    QTest::newRow("struct: names trimmed, null left out, later member wins")
        << response("<struct>" + member(" name \n", "<string>a</string>") +
                    member("bad", "<dateTime.iso8601>x</dateTime.iso8601>") +
                    member("none", "<nil/>") + member("name", "<string>b</string>") +
                    member("n", "<struct>" + member("x", "<i4>1</i4>") + "</struct>") + "</struct>")
        << QVariant(QVariantMap{{u"name"_s, u"b"_s}, {u"n"_s, QVariantMap{{u"x"_s, qint64(1)}}}});
    // Only the first param is returned; later ones are ignored.
    QTest::newRow("first of two parameters only")
        << QByteArray("<?xml version=\"1.0\"?><methodResponse><params>"
                      "<param><value><string>first</string></value></param>"
                      "<param><value><string>second</string></value></param>"
                      "</params></methodResponse>")
        << QVariant(u"first"_s);
    // For empty params, an HTML page or an empty body, object() is invalid and isFault() is false.
    QTest::newRow("empty params: no value")
        << QByteArray("<?xml version=\"1.0\"?><methodResponse><params></params></methodResponse>")
        << QVariant();
    QTest::newRow("html page: no value")
        << QByteArray("<!DOCTYPE html><html><body><p>Bad gateway<br></body></html>") << QVariant();
    QTest::newRow("empty body: no value") << QByteArray() << QVariant();

    // The recovery pass.
    QTest::newRow("recovered: text before the declaration")
        << QByteArray("HTTP junk\r\n") + response("<string>ok</string>") << QVariant(u"ok"_s);
    // Bytes that are not valid UTF-8, including a lead byte with no continuation at the end, are
    // dropped rather than replaced.
    QTest::newRow("recovered: invalid UTF-8 dropped") << response("<string>a\xff\xfe"
                                                                  "b\xc3</string>")
                                                      << QVariant(u"ab"_s);
    // Control characters that XML forbids are removed, so the rest of the body parses.
    QTest::newRow("recovered: control characters removed") << response("<string>a\x01\x02"
                                                                       "b\x0b</string>")
                                                           << QVariant(u"ab"_s);
    // A body cut off after the closing value tag still yields the struct already read.
    QTest::newRow("recovered: cut after the value")
        << QByteArray("<?xml version=\"1.0\"?><methodResponse><params><param>"
                      "<value><struct>" +
                      member("SessionID", "<string>S1</string>") + "</struct></value>")
        << QVariant(QVariantMap{{u"SessionID"_s, u"S1"_s}});
    // A cut inside the value loses all of it; no partial struct is returned.
    QTest::newRow("unrecoverable: cut inside the value")
        << QByteArray("<?xml version=\"1.0\"?><methodResponse><params><param>"
                      "<value><struct><member><name>Sess")
        << QVariant();
}

void ServiceWireTest::decoder()
{
    QFETCH(QByteArray, body);
    QFETCH(QVariant, expected);
    const XMLRPCDecoder decoder(body);
    // Every decoder row must decode as a non-fault, including the rows with no value.
    QVERIFY(!decoder.isFault());
    QCOMPARE(decoder.object(), expected);
}

void ServiceWireTest::decoderFault_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("text");

    // faultString is trimmed like any string value.
    QTest::newRow("code and string")
        << faultResponse(member("faultCode", "<int>3</int>") +
                         member("faultString", "<string> No such session </string>"))
        << qint64(3) << u"No such session"_s;
    // A missing faultCode reads as 0.
    QTest::newRow("no code: 0") << faultResponse(member("faultString", "<string>x</string>"))
                                << qint64(0) << u"x"_s;
    // A faultCode sent as a string reads as 0, and with no faultString the text is empty.
    QTest::newRow("code not a number: 0")
        << faultResponse(member("faultCode", "<string>3</string>")) << qint64(0) << QString();
    // The fault is still recognised when the recovery pass handles a body cut off before its
    // closing tags.
    QTest::newRow("recovered: cut-off fault")
        << QByteArray("<?xml version=\"1.0\"?><methodResponse><fault><value><struct>" +
                      member("faultCode", "<i4>4</i4>") + "</struct>")
        << qint64(4) << QString();
}

void ServiceWireTest::decoderFault()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, code);
    QFETCH(QString, text);
    const XMLRPCDecoder decoder(body);
    QVERIFY(decoder.isFault());
    QCOMPARE(decoder.faultCode(), code);
    QCOMPARE(decoder.faultString(), text);
}

// Opens 100000 nested arrays and never closes them. Reaching the check without running out of
// stack is part of the test, and the result must be no value.
void ServiceWireTest::decoderSurvivesDeepNesting()
{
    QByteArray nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<value><array><data>";
    const XMLRPCDecoder decoder(response(nested));
    QVERIFY(!decoder.object().isValid());
}

void ServiceWireTest::standardServerPeer()
{
    const QString interpreter = python3();
    if (interpreter.isEmpty())
        QSKIP("python3 is not installed");
    QProcess peer;
    // The peer's stderr is forwarded to the test output, and stdout is kept for reading the port.
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(interpreter,
               {QStringLiteral(ORMELIND_TEST_SOURCE_DIR "/tests/core/service/xmlrpc_peer.py")});
    QVERIFY(peer.waitForStarted());
    // Stops waiting early if the process exits; readLine then gives nothing, the port parses as 0
    // and the next check fails.
    QTRY_VERIFY_WITH_TIMEOUT(peer.canReadLine() || peer.state() == QProcess::NotRunning, 20000);
    // The peer writes its listening port as its first line.
    const int port = peer.readLine().trimmed().toInt();
    QVERIFY(port > 0);
    // From here on, any failed check that returns early still kills the peer and waits for it to
    // finish.
    auto stopPeer = qScopeGuard([&peer] {
        peer.kill();
        peer.waitForFinished();
    });

    QNetworkAccessManager network;
    // Posts the encoded call and waits up to 20 s. After a timeout it only warns and decodes
    // whatever body arrived. deleteLater defers deletion to the event loop, so readAll on the next
    // line still works on a live reply.
    const auto exchange = [&](const XMLRPCEncoder& encoder) {
        QNetworkRequest request(QUrl(u"http://127.0.0.1:%1/RPC2"_s.arg(port)));
        request.setRawHeader("Content-Type", "text/xml");
        QNetworkReply* reply = network.post(request, encoder.encode());
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(20000))
            qWarning("no answer from the Python peer");
        reply->deleteLater();
        return XMLRPCDecoder(reply->readAll());
    };

    // What the standard server reads from our encoder.
    const QDateTime when(QDate(2024, 3, 5), QTime(6, 7, 8), QTimeZone::utc());
    // Sends one parameter of each encoder type, and the string includes characters that must be
    // escaped.
    const XMLRPCDecoder described = exchange(XMLRPCEncoder(
        u"describe"_s, {u"a&b<c>\"q\" 'ü'"_s, 42, 2.5, true, when, QByteArray("\x00\xff", 2),
                        QVariantList{u"x"_s, 1}, QVariantMap{{u"k&"_s, u"v"_s}}}));
    QVERIFY(!described.isFault());
    // The expected answer gives each parameter as a two-element list: the type the server saw,
    // then the text form of the value.
    const auto pair = [](const char* type, const QVariant& value) {
        return QVariant(QVariantList{QString::fromLatin1(type), value});
    };
    // The server must see the text with its escapes undone, a bool as 1, the date at the same
    // clock time in UTC, and both bytes intact, shown as hex.
    const QVariantList expected{
        pair("str", u"a&b<c>\"q\" 'ü'"_s),
        pair("int", u"42"_s),
        pair("float", u"2.5"_s),
        pair("bool", u"1"_s),
        pair("date", u"20240305T06:07:08Z"_s),
        pair("bytes", u"00ff"_s),
        pair("list", QVariantList{pair("str", u"x"_s), pair("int", u"1"_s)}),
        pair("dict", QVariantMap{{u"k&"_s, pair("str", u"v"_s)}}),
    };
    QCOMPARE(described.object().toList(), expected);

    // What our decoder reads from the standard server.
    const XMLRPCDecoder sample = exchange(XMLRPCEncoder(u"sample"_s, {}));
    QVERIFY(!sample.isFault());
    // Includes all 256 byte values, so base64 decoding is checked for every byte.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    // Covers each scalar type the decoder reads, plus a list and a nested map, all as the server
    // encodes them.
    const QVariantMap expectedSample{
        {u"int"_s, qint64(42)},
        {u"negative"_s, qint64(-7)},
        {u"double"_s, 2.5},
        {u"flag"_s, true},
        {u"off"_s, false},
        {u"text"_s, u"a & b <c> \"q\" 'a' ü"_s},
        {u"when"_s, QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8), QTimeZone::utc())},
        {u"blob"_s, allBytes},
        {u"list"_s, QVariantList{qint64(1), u"two"_s, QVariantList{qint64(3)}}},
        {u"nested"_s, QVariantMap{{u"x"_s, QVariantMap{{u"y"_s, u"z"_s}}}}},
    };
    QCOMPARE(sample.object().toMap(), expectedSample);

    // The expected fault text contains characters the server must escape, so entity decoding is
    // checked inside faults too.
    const XMLRPCDecoder fault = exchange(XMLRPCEncoder(u"boom"_s, {}));
    QVERIFY(fault.isFault());
    QCOMPARE(fault.faultCode(), qint64(7));
    QCOMPARE(fault.faultString(), u"it <broke> & more"_s);
}

void ServiceWireTest::authorizationValue_data()
{
    QTest::addColumn<QVariant>("username");
    QTest::addColumn<QVariant>("password");
    QTest::addColumn<QString>("expected");

    // The expected value is Basic followed by the base64 form of username, colon and password.
    QTest::newRow("plain") << QVariant(u"user"_s) << QVariant(u"secret"_s)
                           << u"Basic dXNlcjpzZWNyZXQ="_s; // user:secret
    // Colons in the password are not escaped; the parts are simply joined.
    QTest::newRow("colon in password joined as is")
        << QVariant(u"user"_s) << QVariant(u"a:b:"_s) << u"Basic dXNlcjphOmI6"_s;
    QTest::newRow("non-ASCII as UTF-8")
        << QVariant(u"jörg"_s) << QVariant(u"pä"_s) << u"Basic asO2cmc6cMOk"_s;
    // With no stored password, only the username and colon are encoded.
    QTest::newRow("no keychain item: empty password")
        << QVariant(u"user"_s) << QVariant() << u"Basic dXNlcjo="_s;
    // With no username stored, the value starts at the colon.
    QTest::newRow("no account name")
        << QVariant() << QVariant(u"secret"_s) << u"Basic OnNlY3JldA=="_s;
}

void ServiceWireTest::authorizationValue()
{
    QFETCH(QVariant, username);
    QFETCH(QVariant, password);
    QFETCH(QString, expected);
    // An invalid QVariant in a row leaves that item unset, and cleanup has already removed any
    // earlier value.
    if (username.isValid())
        UserDefaults::standardUserDefaults().setObject(username, u"username"_s);
    if (password.isValid())
        QVERIFY(
            KeychainAccess::storePassword(password.toString(), u"password"_s, u"calnivo Fax"_s));
    CVRestConnection client;
    QCOMPARE(client.authorizationValue(), expected);
}

void ServiceWireTest::requestOfOneCall()
{
    // Stores account, host and password under the keys the connection reads when it builds a
    // request.
    UserDefaults::standardUserDefaults().setObject(u"user"_s, u"username"_s);
    UserDefaults::standardUserDefaults().setObject(
        u"rpc.example:8443"_s, QString::fromLatin1(InstallationSettings::kXmlRpcHostKey));
    QVERIFY(KeychainAccess::storePassword(u"old"_s, u"password"_s, u"calnivo Fax"_s));

    CVRestConnection client;
    const XMLRPCEncoder encoder(u"rondexa.BalanceGet"_s, {});
    CVRestConnection::Request first = client.requestWithXMLRPCEncoder(encoder);
    // A host setting that includes a port gives an https URL with the path /RPC2.
    QCOMPARE(first.request.url(), QUrl(u"https://rpc.example:8443/RPC2"_s));
    QCOMPARE(first.request.rawHeader("Content-Type"), QByteArray("text/xml"));
    // Requires a 60000 ms transfer timeout and a cache setting that always goes to the network.
    QCOMPARE(first.request.transferTimeout(), 60000);
    QCOMPARE(first.request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
             int(QNetworkRequest::AlwaysNetwork));
    // The body must be exactly the encoder's output.
    QCOMPARE(first.body, encoder.encode());
    QCOMPARE(first.request.rawHeader("Authorization"), QByteArray("Basic dXNlcjpvbGQ="));

    // Credentials are read anew for every request.
    QVERIFY(KeychainAccess::storePassword(u"new"_s, u"password"_s, u"calnivo Fax"_s));
    // Same client object: the new password must appear without building a new connection.
    const CVRestConnection::Request second = client.requestWithXMLRPCEncoder(encoder);
    QCOMPARE(second.request.rawHeader("Authorization"), QByteArray("Basic dXNlcjpuZXc="));

    // cleanup does not clear the host key, so it is removed here.
    UserDefaults::standardUserDefaults().removeObjectForKey(
        QString::fromLatin1(InstallationSettings::kXmlRpcHostKey));
}

// Runs with a QCoreApplication and no GUI; its event loop lets QSignalSpy::wait and
// QNetworkAccessManager work.
QTEST_GUILESS_MAIN(ServiceWireTest)
#include "tst_service_wire.moc"
