#pragma once

#include "core/store/VLManagedObjectModel.h"

#include <QAnyStringView>
#include <QByteArrayView>
#include <QVariant>

// The attribute values of one record in stored form (see VLStoredValue), packed into a single
// allocation: an eight-byte slot per attribute, holding the number itself or where a text
// (UTF-16, or one byte per character when all ASCII) or data value lies in the tail of the block. A
// fetch makes hundreds of thousands of records, and each allocation and each byte of them costs
// time. Presence is one bit per attribute, so an entity has at most kMaxAttributes attributes.
class VLRecordValues
{
public:
    static constexpr int kMaxAttributes = 64;

    explicit VLRecordValues(const VLEntityDescription* entity) : m_entity(entity) {}
    ~VLRecordValues();
    VLRecordValues(const VLRecordValues&) = delete;
    VLRecordValues& operator=(const VLRecordValues&) = delete;

    [[nodiscard]] const VLEntityDescription& entity() const { return *m_entity; }
    [[nodiscard]] int size() const { return int(m_entity->attributes.size()); }
    [[nodiscard]] bool isPresent(int index) const { return (m_present >> index) & 1U; }
    // The value in stored form: qint64, QString or QByteArray; an invalid QVariant when absent.
    [[nodiscard]] QVariant at(int index) const;
    // Replaces one value (stored form; an invalid QVariant makes it absent).
    void set(int index, const QVariant& stored);
    // Replaces every value at once; `stored` holds size() values in stored form.
    void assign(const QVariant* stored);

    // One value as read from the store file, without a copy of its own: a number, or where a
    // text (UTF-16 or UTF-8) or data value lies. A value of another form than the attribute's
    // is converted: a number to its decimal text, a text to its number or its UTF-8 bytes.
    struct Field
    {
        enum class Kind : quint8
        {
            Absent,
            Number,
            Utf16,
            Utf8,
            Bytes,
        };
        Kind kind = Kind::Absent;
        qint64 number = 0;
        const void* data = nullptr;
        qsizetype size = 0; // characters (UTF-16) or bytes
    };
    // Replaces every value at once from size() fields.
    void assign(const Field* fields);

    // Order of one attribute's values in two records of the same entity, as
    // VLStoredValue::compare orders them, without making copies.
    [[nodiscard]] static int compare(const VLRecordValues& a, const VLRecordValues& b, int index);

private:
    [[nodiscard]] qint64 slot(int index) const;
    [[nodiscard]] QAnyStringView text(int index) const;
    [[nodiscard]] QByteArrayView bytes(int index) const;

    const VLEntityDescription* m_entity;
    char* m_block = nullptr;
    quint64 m_present = 0;
};
