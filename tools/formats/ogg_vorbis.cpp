/*
 * Encodes planar float samples into a whole Ogg Vorbis file in memory with libvorbis. The three
 * header packets go out on pages of their own. The samples are then fed in chunks, each finished
 * block is analysed into packets, and every full page is appended to the output. All encoder and
 * stream state is local and is cleared before returning.
 */
#include "kformats/ogg_vorbis.h"

#include <algorithm>

#include <vorbis/vorbisenc.h>

namespace kformats {

std::vector<uint8_t> EncodeOggVorbis(std::span<const float* const> channels, size_t frames,
                                     const VorbisSettings& settings)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // Zero channels never reach the encoder; any refusal clears the info and yields an empty
    // vector.
    if (channels.empty() ||
        vorbis_encode_init_vbr(&info, long(channels.size()), long(settings.rate), settings.quality) != 0) {
        vorbis_info_clear(&info);
        return {};
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const auto& [name, value] : settings.tags)
        vorbis_comment_add_tag(&comment, name.c_str(), value.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, int(settings.serial));

    std::vector<uint8_t> out;
    ogg_page page;
    auto writePage = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // Flushing here puts the headers on their own pages before any audio.
    while (ogg_stream_flush(&stream, &page))
        writePage();

    // The samples in chunks, then the end of the stream (a write of none);
    // every block the analysis has ready goes out as packets and pages.
    const size_t chunk = std::max<size_t>(1, settings.chunkFrames);
    for (size_t pos = 0;;) {
        // Once pos reaches frames, n is 0, and the write of none below marks the end of the
        // stream. Because pos only grows by n, it never passes frames, so the subtraction cannot
        // wrap.
        const size_t n = std::min(chunk, frames - pos);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t c = 0; c < channels.size(); ++c)
                std::copy(channels[c] + pos, channels[c] + pos + n, buffer[c]);
        }
        vorbis_analysis_wrote(&dsp, int(n));
        pos += n;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                    writePage();
            }
        }
        // The loop stops only after the end-of-stream write has been drained into packets.
        if (n == 0)
            break;
    }
    // The last page is usually partial, so pageout leaves it behind and a flush is needed.
    while (ogg_stream_flush(&stream, &page))
        writePage();

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace kformats
