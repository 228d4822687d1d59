// Decoding speed of the snapshot: our decoder against a QJsonDocument one, on generated
// snapshots of about 1 KB, 1 MB and 10 MB. Prints `name: value` lines (milliseconds are
// medians per decode).
#include "Models/DecodingError.h"
#include "Models/JsonReader.h"
#include "Models/SnapshotJson.h"
#include "QJsonSnapshotDecoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const char *const fileNames[]
    = { "Quarterly report.pdf", "Holiday photos", "Budget 2024.xlsx",  "Zoë's résumé.docx",
        "Übersicht.key",        "設計メモ.txt",   "Invoice #1042.pdf", "Podcast episode 12.mp3" };
const char *const owners[] = { "Ada Lovelace", "Zoë Müller", "Søren Kierkegaard", "田中 さくら" };
const char *const sections[] = { "Files", "Shared", "Recent", "Storage" };

QByteArray quoted(const QByteArray &text)
{
    return '"' + text + '"';
}

// A snapshot as the backend would send it: snake-case keys, optional fields sometimes set,
// sometimes null, sometimes missing, and a key the app does not know on some items.
QByteArray generateSnapshot(qsizetype targetBytes)
{
    QByteArray json
        = R"({"owner_name":"Zoë Müller","headline":"Secure cloud storage for everything.","metrics":[)";
    json += R"({"id":"files","label":"Files","value":"248"},)";
    json += R"({"id":"storage","label":"Storage","value":"42 GB","detail":"of 100 GB"},)";
    json += R"({"id":"shared","label":"Shared","value":"17","detail":null},)";
    json += R"({"id":"devices","label":"Devices","value":"3","detail":"2 online"}],"items":[)";
    for (int i = 0; json.size() < targetBytes - 2; ++i) {
        if (i > 0)
            json += ',';
        const QByteArray number = QByteArray::number(i);
        json += R"({"id":"item-)" + number + R"(","section":)" + quoted(sections[i % 4]);
        json += R"(,"title":)" + quoted(QByteArray(fileNames[i % 8]) + " (" + number + ")");
        json += R"(,"subtitle":)" + quoted("Shared by " + QByteArray(owners[i % 4]) + " · " + number + " KB");
        if (i % 3 != 0)
            json += R"(,"meta":)" + quoted("Edited " + QByteArray::number(i % 28 + 1) + " March");
        if (i % 5 == 0)
            json += R"(,"badge":"New")";
        else if (i % 5 == 1)
            json += R"(,"badge":null)";
        if (i % 4 == 0)
            json += i % 8 == 0 ? R"(,"unread":true)" : R"(,"unread":false)";
        if (i % 7 == 0)
            json += R"(,"size_bytes":)" + QByteArray::number(qint64(i) * 1048573);
        json += '}';
    }
    json += "]}";
    return json;
}

double medianMs(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2);
}

struct Timings
{
    double ours = 0;
    double reference = 0;
};

// Median time of one call, from `batch` calls per sample. Results are freed after the clock
// stops: freeing the previous snapshot is not part of decoding the next.
template <typename Result>
double timeBatch(const std::function<Result()> &work, int batch, QList<Result> &results)
{
    results.clear();
    QElapsedTimer timer;
    timer.start();
    for (int b = 0; b < batch; ++b)
        results.append(work());
    return double(timer.nsecsElapsed()) / 1e6 / batch;
}

template <typename Result> double measure(const std::function<Result()> &work, int samples, int batch)
{
    QList<Result> results;
    timeBatch(work, 1, results); // warm up caches and allocators
    QList<double> timings;
    for (int s = 0; s < samples; ++s)
        timings.append(timeBatch(work, batch, results));
    return medianMs(timings);
}

// The two decoders take turns, so that both see the same conditions on a busy machine. Ours
// reads the text where it lies, as the app does with a response body read with room after it
// for the parser's padding; QJsonDocument needs no padding and reads it in place too.
Timings compare(const QByteArray &json, int samples, int batch)
{
    QByteArray body = json;
    body.reserve(json.size() + JsonReader::inputPadding);
    const qsizetype padding = body.capacity() - body.size();
    const std::function<AppSnapshot()> ours
        = [&body, padding] { return SnapshotJson::decodeInPlace(body, padding); };
    const std::function<AppSnapshot()> reference = [&json] { return QJsonSnapshotDecoder::decode(json); };
    QList<AppSnapshot> results;
    timeBatch(ours, 1, results);
    timeBatch(reference, 1, results);
    QList<double> oursTimings;
    QList<double> referenceTimings;
    for (int s = 0; s < samples; ++s) {
        oursTimings.append(timeBatch(ours, batch, results));
        referenceTimings.append(timeBatch(reference, batch, results));
    }
    return { medianMs(oursTimings), medianMs(referenceTimings) };
}

// Both decoders must produce the same records, or the comparison means nothing.
void checkSameResult(const QByteArray &json)
{
    const AppSnapshot ours = SnapshotJson::decode(json);
    const AppSnapshot reference = QJsonSnapshotDecoder::decode(json);
    bool same = ours.ownerName == reference.ownerName && ours.headline == reference.headline
        && ours.metrics.size() == reference.metrics.size() && ours.items.size() == reference.items.size();
    for (qsizetype i = 0; same && i < ours.items.size(); ++i) {
        const FeedItem &a = ours.items.at(i);
        const FeedItem &b = reference.items.at(i);
        same = a.id == b.id && a.section == b.section && a.title == b.title && a.subtitle == b.subtitle
            && a.meta == b.meta && a.badge == b.badge && a.unread == b.unread;
    }
    for (qsizetype i = 0; same && i < ours.metrics.size(); ++i) {
        const Metric &a = ours.metrics.at(i);
        const Metric &b = reference.metrics.at(i);
        same = a.id == b.id && a.label == b.label && a.value == b.value && a.detail == b.detail;
    }
    if (!same) {
        std::fprintf(stderr, "the two decoders disagree on a %lld-byte snapshot\n", qlonglong(json.size()));
        std::exit(1);
    }
}

void print(const char *name, double value)
{
    std::printf("%s: %.4f\n", name, value);
}

} // namespace

int main()
{
    try {
        const QByteArray small = generateSnapshot(1024);
        const QByteArray medium = generateSnapshot(qsizetype { 1024 } * 1024);
        const QByteArray large = generateSnapshot(qsizetype { 10 } * 1024 * 1024);
        for (const QByteArray *json : { &small, &medium, &large })
            checkSameResult(*json);
        std::printf("decode_10mb_items: %lld\n", qlonglong(SnapshotJson::decode(large).items.size()));

        const Timings smallTimings = compare(small, 101, 200);
        const Timings mediumTimings = compare(medium, 31, 1);
        const Timings largeTimings = compare(large, 15, 1);
        print("decode_1kb_ms", smallTimings.ours);
        print("decode_1kb_qjson_ms", smallTimings.reference);
        print("decode_1mb_ms", mediumTimings.ours);
        print("decode_1mb_qjson_ms", mediumTimings.reference);
        print("decode_10mb_ms", largeTimings.ours);
        print("decode_10mb_qjson_ms", largeTimings.reference);
        print("decode_ratio_vs_qjson", largeTimings.reference / largeTimings.ours);

        const AppSnapshot decoded = SnapshotJson::decode(large);
        print(
            "encode_10mb_ms",
            measure(std::function<QByteArray()>([&decoded] { return SnapshotJson::encode(decoded); }), 9, 1));
    } catch (const DecodingError &error) {
        std::fprintf(stderr, "decoding failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
