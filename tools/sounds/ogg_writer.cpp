// Ogg Vorbis encoding of synthesized audio with libvorbisenc.
#include "tools/sounds/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>

// Opens the output, sets up a VBR encoder at `quality`, and writes the three header packets. It
// then feeds the audio in chunks and drains encoded packets into Ogg pages until the end-of-stream
// page is out, returning whether the file closed cleanly.
bool writeOgg(const std::string& path, const Audio& audio, float quality, int serial)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "ogg_writer: cannot write %s\n", path.c_str());
        return false;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, audio.channels, audio.rate, quality) != 0) {
        std::fprintf(stderr, "ogg_writer: encoder refused %s\n", path.c_str());
        // The encoder refused the settings, so the already opened, still empty file is closed
        // before returning.
        std::fclose(out);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "Lunmere make_sounds");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);   // a fixed serial keeps the files reproducible

    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    // Flush rather than pageout, so the header packets land on pages of their own, ahead of any
    // audio page.
    while (ogg_stream_flush(&stream, &page)) {
        std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out);
        std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out);
    }

    const size_t chunk = 4096;
    size_t frames = audio.frames();
    size_t done = 0;
    bool ended = false;
    while (!ended) {
        // For example, 10000 frames go in as 4096, 4096 and 1808, then 0. Each pass with nothing
        // left calls vorbis_analysis_wrote(0) to mark the end of input, until a page flagged
        // end-of-stream sets `ended`.
        size_t now = std::min(chunk, frames - done);
        if (now == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            // The encoder's buffer holds one array per channel, so interleaved samples are split:
            // frame i, channel c is read from (done + i) * channels + c.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(now));
            for (size_t i = 0; i < now; ++i)
                for (int c = 0; c < audio.channels; ++c)
                    buffer[c][i] = audio.samples[(done + i) * audio.channels + c];
            vorbis_analysis_wrote(&dsp, static_cast<int>(now));
            done += now;
        }
        // The bitrate manager may release zero or several packets per block, and pageout only
        // returns full pages, so data can wait for later passes.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out);
                    std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out);
                    if (ogg_page_eos(&page))
                        ended = true;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Success rests on fclose alone, which also writes out whatever page data the stream still
    // buffers.
    bool ok = std::fclose(out) == 0;
    if (!ok)
        std::fprintf(stderr, "ogg_writer: cannot finish %s\n", path.c_str());
    return ok;
}

