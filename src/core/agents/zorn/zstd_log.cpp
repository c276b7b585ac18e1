#include "agents/zorn/zstd_log.h"

#include "platform/regular_file.h"

#include <zstd.h>

#include <algorithm>
#include <memory>

namespace ZstdLog {

namespace {

struct StreamDeleter {
    void operator()(ZSTD_DStream *stream) const { ZSTD_freeDStream(stream); }
};

} // namespace

QByteArray decompress(const QString &path, qsizetype maxBytes) {
    QByteArray out;
    if (maxBytes <= 0) {
        return out;
    }
    auto file = RegularFile::open(path);
    if (!file) {
        return out;
    }
    const std::unique_ptr<ZSTD_DStream, StreamDeleter> stream(ZSTD_createDStream());
    if (!stream) {
        return out;
    }
    // Frames asking for a window above 128 MiB are refused rather than allocated.
    ZSTD_DCtx_setParameter(stream.get(), ZSTD_d_windowLogMax, 27);

    QByteArray input(qsizetype(ZSTD_DStreamInSize()), Qt::Uninitialized);
    const qsizetype step = qsizetype(ZSTD_DStreamOutSize());
    bool sized = false;
    // What the last call left to do: 0 once a frame is complete and flushed.
    size_t pending = 1;
    // Decodes straight into the spare capacity of `out`, never past the cap.
    const auto decode = [&](ZSTD_inBuffer &in) {
        if (out.capacity() == out.size()) {
            out.reserve(qMin(maxBytes, out.capacity() + qMax(out.capacity(), step)));
        }
        const qsizetype before = out.size();
        const qsizetype room = std::min({step, out.capacity() - before, maxBytes - before});
        out.resize(before + room);
        ZSTD_outBuffer target{out.data() + before, size_t(room), 0};
        pending = ZSTD_decompressStream(stream.get(), &target, &in);
        out.resize(before + qsizetype(target.pos));
        return std::pair{ZSTD_isError(pending) != 0, target.pos};
    };
    while (out.size() < maxBytes) {
        const auto got = file->read(input.data(), input.size());
        if (!got || *got == 0) {
            break;
        }
        const qint64 read = *got;
        if (!sized) {
            // The first frame usually states its size: one allocation instead of many.
            const unsigned long long declared = ZSTD_getFrameContentSize(input.constData(), size_t(read));
            if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR) {
                out.reserve(qsizetype(qMin<unsigned long long>(declared, (unsigned long long)maxBytes)));
            }
            sized = true;
        }
        ZSTD_inBuffer in{input.constData(), size_t(read), 0};
        while (in.pos < in.size && out.size() < maxBytes) {
            if (decode(in).first) {
                return out;
            }
        }
    }
    // Output still buffered inside the stream after the last input byte.
    while (out.size() < maxBytes && pending != 0) {
        ZSTD_inBuffer in{nullptr, 0, 0};
        const auto [failed, produced] = decode(in);
        if (failed || produced == 0) {
            break;
        }
    }
    return out;
}

} // namespace ZstdLog
