#include "fs/NameOrder.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace tarnwick {

namespace {

std::unique_ptr<QCollator> CollatorFor(QLocale locale)
{
    // Qt's collator compares code points in the C locale, with no numbers
    // and no case folding: such a locale says nothing about order.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    auto collator = std::make_unique<QCollator>(locale);
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    collator->setNumericMode(true);
    collator->setIgnorePunctuation(false);
    return collator;
}

QString Shown(const std::string& name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

NameOrder::NameOrder() : m_collator(CollatorFor(QLocale::system())) {}

NameOrder::NameOrder(const std::string& locale) : m_collator(CollatorFor(QLocale(QString::fromStdString(locale)))) {}

NameOrder::~NameOrder() = default;

bool NameOrder::Before(const std::string& a, const std::string& b) const
{
    const int order = m_collator->compare(Shown(a), Shown(b));
    return order != 0 ? order < 0 : a < b;
}

std::vector<std::size_t> NameOrder::Order(std::size_t count,
                                          const std::function<std::string(std::size_t)>& nameAt) const
{
    struct Keyed {
        QCollatorSortKey Key;
        std::size_t Position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        keyed.push_back({m_collator->sortKey(Shown(nameAt(i))), i});
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const int order = a.Key.compare(b.Key);
        if (order != 0)
            return order < 0;
        // Equal to the collator (case, or bytes that are not UTF-8): by bytes.
        return nameAt(a.Position) < nameAt(b.Position);
    });
    std::vector<std::size_t> order;
    order.reserve(count);
    for (const Keyed& each : keyed)
        order.push_back(each.Position);
    return order;
}

} // namespace tarnwick
