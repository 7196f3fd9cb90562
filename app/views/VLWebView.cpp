#include "app/views/VLWebView.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTimer>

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
    page->setDocumentMargin(0);
    page->setPageSize(QSizeF(kPageWidth, -1));
    page->setTextWidth(kPageWidth);
    const qreal height = std::max<qreal>(page->size().height(), 1.0);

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
