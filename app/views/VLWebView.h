#pragma once

#include <QByteArray>
#include <QPointer>
#include <QTextBrowser>

class QTextDocument;

// Lays out an HTML page (the subset QTextDocument renders) and draws the whole page into PDF.
// It carries one object reference, representedObject, which it does not own. Loading finishes
// in a later turn of the event loop, with didFinishLoad().
class VLWebView : public QTextBrowser
{
    Q_OBJECT

public:
    // The width the page is laid out at, in points: one A4 page.
    static constexpr qreal kPageWidth = 595.0;
    static constexpr qreal kMargin = 28.0;

    explicit VLWebView(QWidget* parent = nullptr);
    ~VLWebView() override;

    [[nodiscard]] QObject* representedObject() const { return m_representedObject; }
    void setRepresentedObject(QObject* object) { m_representedObject = object; }

    // Loads `html` without a base address; didFinishLoad() follows in a later turn.
    void loadHTMLString(const QString& html);
    [[nodiscard]] bool isLoading() const { return m_loading; }

    // One PDF page as wide as the layout width and as tall as the whole page (at least as tall
    // as an A4 page of that width).
    [[nodiscard]] QByteArray dataWithPDFInsideRect() const;
    // The same for an HTML text, laid out anew; callable from any thread.
    [[nodiscard]] static QByteArray pdfDataForHtml(const QString& html);

Q_SIGNALS:
    void didFinishLoad();

private:
    static QByteArray pdfData(QTextDocument& page);

    QPointer<QObject> m_representedObject;
    bool m_loading = false;
    quint64 m_load = 0;
};
