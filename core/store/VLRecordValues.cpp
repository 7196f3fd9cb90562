#include "core/store/VLRecordValues.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool isText(VLAttributeType type)
{
    return type == VLAttributeType::String;
}

bool isData(VLAttributeType type)
{
    return type == VLAttributeType::Binary;
}

// A slot of a text or data value: its offset in the block and its length (characters or bytes).
qint64 place(qsizetype offset, qsizetype length)
{
    return qint64((quint64(quint32(offset)) << 32) | quint32(length));
}

qsizetype offsetOf(qint64 slot)
{
    return qsizetype(quint64(slot) >> 32);
}

qsizetype lengthOf(qint64 slot)
{
    return qsizetype(quint32(quint64(slot)));
}

} // namespace

VLRecordValues::~VLRecordValues()
{
    std::free(m_block);
}

qint64 VLRecordValues::slot(int index) const
{
    qint64 value;
    std::memcpy(&value, m_block + index * sizeof(qint64), sizeof value);
    return value;
}

QStringView VLRecordValues::text(int index) const
{
    const qint64 s = slot(index);
    return QStringView(reinterpret_cast<const char16_t*>(m_block + offsetOf(s)), lengthOf(s));
}

QByteArrayView VLRecordValues::bytes(int index) const
{
    const qint64 s = slot(index);
    return QByteArrayView(m_block + offsetOf(s), lengthOf(s));
}

QVariant VLRecordValues::at(int index) const
{
    if (!isPresent(index))
        return QVariant();
    const VLAttributeType type = m_entity->attributes.at(index).type;
    if (isText(type)) {
        // An empty text is present, so never a null QString.
        const QStringView view = text(index);
        return QVariant(view.isEmpty() ? QString(QLatin1String("")) : view.toString());
    }
    if (isData(type)) {
        const QByteArrayView view = bytes(index);
        return QVariant(view.isEmpty() ? QByteArray("") : view.toByteArray());
    }
    return QVariant(slot(index));
}

void VLRecordValues::set(int index, const QVariant& stored)
{
    QVarLengthArray<QVariant, 16> values(size());
    for (int i = 0; i < size(); ++i)
        values[i] = i == index ? stored : at(i);
    assign(values.constData());
}

void VLRecordValues::assign(const QVariant* stored)
{
    const int count = size();
    Q_ASSERT(count <= kMaxAttributes);
    qsizetype total = count * qsizetype(sizeof(qint64));
    quint64 present = 0;
    for (int i = 0; i < count; ++i) {
        if (!stored[i].isValid())
            continue;
        present |= quint64(1) << i;
        const VLAttributeType type = m_entity->attributes.at(i).type;
        if (isText(type))
            total += stored[i].toString().size() * qsizetype(sizeof(char16_t));
        else if (isData(type))
            total += stored[i].toByteArray().size();
    }

    char* block = total > 0 ? static_cast<char*>(std::malloc(total)) : nullptr;
    Q_CHECK_PTR(block);
    // Texts first, so that each starts at an even offset; data after them.
    qsizetype offset = count * qsizetype(sizeof(qint64));
    for (const bool texts : {true, false}) {
        for (int i = 0; i < count; ++i) {
            if (!stored[i].isValid())
                continue;
            const VLAttributeType type = m_entity->attributes.at(i).type;
            qint64 value = 0;
            if (isText(type) && texts) {
                const QString text = stored[i].toString();
                const qsizetype bytes = text.size() * qsizetype(sizeof(char16_t));
                if (bytes > 0)
                    std::memcpy(block + offset, text.constData(), bytes);
                value = place(offset, text.size());
                offset += bytes;
            } else if (isData(type) && !texts) {
                const QByteArray data = stored[i].toByteArray();
                if (!data.isEmpty())
                    std::memcpy(block + offset, data.constData(), data.size());
                value = place(offset, data.size());
                offset += data.size();
            } else if (!isText(type) && !isData(type) && texts) {
                value = stored[i].toLongLong();
            } else {
                continue;
            }
            std::memcpy(block + i * sizeof(qint64), &value, sizeof value);
        }
    }
    std::free(m_block);
    m_block = block;
    m_present = present;
}

int VLRecordValues::compare(const VLRecordValues& a, const VLRecordValues& b, int index)
{
    const bool x = a.isPresent(index);
    const bool y = b.isPresent(index);
    if (!x || !y)
        return int(x) - int(y);
    const VLAttributeType type = a.m_entity->attributes.at(index).type;
    if (isText(type))
        return a.text(index).compare(b.text(index));
    if (isData(type)) {
        const QByteArrayView p = a.bytes(index);
        const QByteArrayView q = b.bytes(index);
        const int order = std::memcmp(p.data(), q.data(), size_t(std::min(p.size(), q.size())));
        if (order != 0)
            return order < 0 ? -1 : 1;
        return p.size() < q.size() ? -1 : (p.size() > q.size() ? 1 : 0);
    }
    const qint64 m = a.slot(index);
    const qint64 n = b.slot(index);
    return m < n ? -1 : (m > n ? 1 : 0);
}
