#include "fs/NameOrder.h"

#include "fs/PlainNameKeys.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace tarnwick {

namespace {

// Below this many names the keys are made on the caller's thread alone.
constexpr std::size_t ManyNames = 20000;
constexpr unsigned MostThreads = 8;
constexpr std::uint32_t Collated = std::numeric_limits<std::uint32_t>::max();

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

// Plain names take keys of their own only under a locale that gives plain
// letters no rules of their own, and only once the collator agrees.
std::unique_ptr<PlainNameKeys> PlainKeysFor(const QCollator& collator)
{
    if (collator.locale().language() != QLocale::English)
        return nullptr;
    return PlainNameKeys::For(collator);
}

QString Shown(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// A name's key: a plain key's bytes, whose first sixteen are also kept as
// two numbers that settle most comparisons without reaching the bytes, or
// the collator's key.
struct Keyed {
    std::uint64_t Prefix[2];
    const void* Key;
    std::uint32_t Length; // Collated for the collator's key
    std::uint32_t Position;
};

// The keys of the names of one range of positions, sorted.
struct Part {
    std::string Plain;
    std::vector<QCollatorSortKey> Collator;
    std::vector<Keyed> Keys;
};

// Eight bytes of a key from `from` on as one number, in their order.
std::uint64_t WordOf(const char* key, std::size_t length, std::size_t from)
{
    std::uint64_t word = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        word = (word << 8) | (i < length ? static_cast<unsigned char>(key[i]) : 0u);
    return word;
}

// The positions in the order of their names; `nameAt` gives a name (a
// string, or a view that stays valid meanwhile).
template <typename NameAt>
std::vector<std::size_t> OrderBy(const QCollator& collator, const PlainNameKeys* plain, std::size_t count,
                                 const NameAt& nameAt)
{
    const auto less = [&](const Keyed& a, const Keyed& b) {
        int order;
        if (a.Length != Collated && b.Length != Collated) {
            if (a.Prefix[0] != b.Prefix[0])
                return a.Prefix[0] < b.Prefix[0];
            if (a.Prefix[1] != b.Prefix[1])
                return a.Prefix[1] < b.Prefix[1];
            const std::uint32_t common = std::min(a.Length, b.Length);
            order = common > 16 ? std::memcmp(static_cast<const char*>(a.Key) + 16, static_cast<const char*>(b.Key) + 16,
                                              common - 16)
                                : 0;
            if (order == 0)
                order = a.Length < b.Length ? -1 : a.Length > b.Length ? 1 : 0;
        } else if (a.Length == Collated && b.Length == Collated) {
            order = static_cast<const QCollatorSortKey*>(a.Key)->compare(*static_cast<const QCollatorSortKey*>(b.Key));
        } else {
            order = collator.compare(Shown(nameAt(a.Position)), Shown(nameAt(b.Position)));
        }
        if (order != 0)
            return order < 0;
        // Equal to the collator (case, or bytes that are not UTF-8): by bytes.
        const auto first = nameAt(a.Position);
        const auto second = nameAt(b.Position);
        const std::string_view one(first);
        const std::string_view other(second);
        return one != other ? one < other : a.Position < b.Position;
    };
    const auto makePart = [&](std::size_t begin, std::size_t end, Part& part) {
        std::vector<std::uint32_t> offsets;
        offsets.reserve(end - begin);
        part.Plain.reserve((end - begin) * 24);
        part.Keys.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i) {
            const auto name = nameAt(i);
            const std::size_t start = part.Plain.size();
            if (plain && plain->Append(name, part.Plain)) {
                offsets.push_back(static_cast<std::uint32_t>(start));
                part.Keys.push_back({{0, 0}, nullptr, static_cast<std::uint32_t>(part.Plain.size() - start),
                                     static_cast<std::uint32_t>(i)});
            } else {
                offsets.push_back(static_cast<std::uint32_t>(part.Collator.size()));
                part.Collator.push_back(collator.sortKey(Shown(name)));
                part.Keys.push_back({{0, 0}, nullptr, Collated, static_cast<std::uint32_t>(i)});
            }
        }
        // The stores are whole now: point into them.
        for (std::size_t k = 0; k < part.Keys.size(); ++k) {
            Keyed& keyed = part.Keys[k];
            if (keyed.Length == Collated) {
                keyed.Key = &part.Collator[offsets[k]];
            } else {
                const char* key = part.Plain.data() + offsets[k];
                keyed.Key = key;
                keyed.Prefix[0] = WordOf(key, keyed.Length, 0);
                keyed.Prefix[1] = WordOf(key, keyed.Length, 8);
            }
        }
        std::sort(part.Keys.begin(), part.Keys.end(), less);
    };

    // Many names are split in parts, each keyed and sorted on a thread of its
    // own, and the parts merged.
    const unsigned threads = count >= ManyNames ? std::clamp(std::thread::hardware_concurrency(), 1u, MostThreads) : 1u;
    std::vector<Part> parts(threads);
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(makePart, count * t / threads, count * (t + 1) / threads, std::ref(parts[t]));
    makePart(0, count / threads, parts[0]);
    for (std::thread& helper : helpers)
        helper.join();

    std::vector<Keyed> all = std::move(parts[0].Keys);
    for (unsigned t = 1; t < threads; ++t) {
        std::vector<Keyed> merged(all.size() + parts[t].Keys.size());
        std::merge(all.begin(), all.end(), parts[t].Keys.begin(), parts[t].Keys.end(), merged.begin(), less);
        all.swap(merged);
        std::vector<Keyed>().swap(parts[t].Keys);
    }
    std::vector<std::size_t> order;
    order.reserve(count);
    for (const Keyed& each : all)
        order.push_back(each.Position);
    return order;
}

} // namespace

NameOrder::NameOrder() : m_collator(CollatorFor(QLocale::system())), m_plain(PlainKeysFor(*m_collator)) {}

NameOrder::NameOrder(const std::string& locale)
    : m_collator(CollatorFor(QLocale(QString::fromStdString(locale)))), m_plain(PlainKeysFor(*m_collator))
{
}

NameOrder::~NameOrder() = default;

bool NameOrder::Before(const std::string& a, const std::string& b) const
{
    const int order = m_collator->compare(Shown(a), Shown(b));
    return order != 0 ? order < 0 : a < b;
}

std::vector<std::size_t> NameOrder::Order(std::size_t count,
                                          const std::function<std::string(std::size_t)>& nameAt) const
{
    return OrderBy(*m_collator, m_plain.get(), count, nameAt);
}

std::vector<std::size_t> NameOrder::OrderViews(std::size_t count,
                                               const std::function<std::string_view(std::size_t)>& nameAt) const
{
    return OrderBy(*m_collator, m_plain.get(), count, nameAt);
}

} // namespace tarnwick
