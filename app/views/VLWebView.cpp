#include "app/views/VLWebView.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <memory>

VLWebView::VLWebView(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setReadOnly(true);
}

VLWebView::~VLWebView() = default;

void VLWebView::loadHTMLString(const QString& html)
{
    const quint64 load = ++m_load;
    m_loading = true;
    document()->setBaseUrl(QUrl());
    setHtml(html);
    QTimer::singleShot(0, this, [this, load] {
        // A newer load replaces this one; only the last finishes.
        if (load != m_load)
            return;
        m_loading = false;
        Q_EMIT didFinishLoad();
    });
}

QByteArray VLWebView::dataWithPDFInsideRect() const
{
    // A copy laid out at the page width, so the view's own size does not matter.
    const std::unique_ptr<QTextDocument> page(document()->clone());
    return pdfData(*page);
}

QByteArray VLWebView::pdfDataForHtml(const QString& html)
{
    QTextDocument page;
    page.setHtml(html);
    return pdfData(page);
}

QByteArray VLWebView::pdfData(QTextDocument& document)
{
    QTextDocument* page = &document;
    page->setDocumentMargin(kMargin);
    page->setPageSize(QSizeF(kPageWidth, -1));
    page->setTextWidth(kPageWidth);
    // At least one A4 page tall: the report join centres a shorter page, which would put a
    // short report in the middle of its sheet.
    const qreal height = std::max<qreal>(page->size().height(), kPageWidth * 841.8 / 595.2);

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Ormelind"));
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPageWidth, height), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    page->drawContents(&painter);
    painter.end();
    return data;
}
