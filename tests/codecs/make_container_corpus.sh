#!/bin/sh
# Makes small real MP4, QuickTime, Matroska, WebM, MPEG-TS, MPEG-PS and ASF
# files in OUT, one track each (and a few "two-*" files of a video and a
# sound track), with every writer installed: ffmpeg, GStreamer's muxers and
# mkvmerge.
# Encoders or muxers this system lacks are left out quietly; the oracles
# decide what each file holds.
#   make_container_corpus.sh OUT
set -u
out=$1
mkdir -p "$out"
lim="timeout 60"
v="-f lavfi -i testsrc=size=64x48:rate=5:duration=0.6"
a="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.3"
ff() {  # file name, then ffmpeg options
    name=$1
    shift
    $lim ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$out/$name" 2>/dev/null ||
        rm -f "$out/$name"
}
video() {  # base name, extensions, encoder and options
    base=$1 exts=$2
    shift 2
    for ext in $exts; do ff "ff-$base.$ext" $v -an -strict -2 -c:v "$@"; done
}
audio() {
    base=$1 exts=$2
    shift 2
    for ext in $exts; do ff "ff-$base.$ext" $a -vn -strict -2 -c:a "$@"; done
}

if command -v ffmpeg >/dev/null; then
    video h264 "mp4 mov mkv" libx264 -pix_fmt yuv420p
    video h264-10 "mp4 mkv" libx264 -pix_fmt yuv420p10le
    video avc3 "mp4" libx264 -pix_fmt yuv420p -tag:v avc3
    video hevc "mp4 mkv" libx265 -pix_fmt yuv420p -x265-params log-level=none
    video hvc1 "mp4 mov" libx265 -pix_fmt yuv420p -x265-params log-level=none -tag:v hvc1
    video mpeg4 "mp4 mkv" mpeg4
    video mpeg2 "mp4 mkv" mpeg2video -r 25
    video mpeg1 "mp4 mkv" mpeg1video -r 25
    video mjpeg "mp4 mov mkv" mjpeg -pix_fmt yuvj420p
    video vp8 "mkv webm" libvpx -b:v 100k
    video vp9 "mp4 mkv webm" libvpx-vp9 -b:v 100k
    video av1 "mp4 mkv webm" libaom-av1 -cpu-used 8 -b:v 100k
    video theora "mkv" libtheora
    video div3 "mkv" msmpeg4 -vtag DIV3
    video prores "mov" prores_ks -pix_fmt yuv422p10le
    video dnxhd "mov" dnxhd -s 1920x1080 -b:v 36M -pix_fmt yuv422p -r 25
    video dnxhr "mov" dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p -s 256x120
    video qtrle "mov" qtrle
    video rgb "mov" rawvideo -pix_fmt rgb24
    video 2vuy "mov" rawvideo -pix_fmt uyvy422
    video v210 "mov" v210
    video v308 "mov" v308
    video v408 "mov" v408
    video v410 "mov" v410
    video r210 "mov" r210
    video rpza "mov" rpza
    video smc "mov" smc -pix_fmt pal8
    video dvvideo "mov" dvvideo -s 720x576 -pix_fmt yuv420p -r 25
    video cfhd "mov" cfhd
    video jpeg2000 "mov" jpeg2000 -pix_fmt yuv420p
    video yuv420p "mkv" rawvideo -pix_fmt yuv420p
    video ffv1 "mkv" ffv1
    video cinepak "mov" cinepak
    video svq1 "mov" svq1
    video png "mov" png
    video h263 "mov" h263 -s 128x96
    audio aac "mp4 mov mkv m4a" aac
    audio mp3 "mp4 mov mkv" libmp3lame
    audio vorbis-mp4 "mp4" libvorbis
    audio mp2 "mkv" mp2
    audio ac3 "mp4 mkv" ac3
    audio eac3 "mp4 mkv" eac3
    audio dts "mkv" dca -ar 48000
    audio truehd "mp4 mkv" truehd -ar 48000
    audio opus "mp4 mkv webm" libopus -ar 48000
    audio vorbis "mkv webm" libvorbis
    audio flac "mp4 mkv" flac
    audio alac "m4a mkv" alac
    audio tta "mkv" tta
    audio wavpack "mkv" wavpack
    audio speex "mkv" libspeex -ar 16000
    audio pcm16 "mov mkv" pcm_s16le
    audio pcm16be "mov" pcm_s16be
    audio pcm24 "mov mkv" pcm_s24le
    audio float "mov mkv" pcm_f32le
    audio alaw "mov" pcm_alaw -ar 8000
    audio mulaw "mov" pcm_mulaw -ar 8000
    audio ima4 "mov" adpcm_ima_qt
    audio amr_nb "3gp" libopencore_amrnb -ar 8000
    # MPEG-TS, M2TS, MPEG-PS, VOB and ASF, whose demuxers GStreamer's bad and
    # ugly sets bring.
    video h264 "ts m2ts" libx264 -pix_fmt yuv420p
    video hevc "ts" libx265 -pix_fmt yuv420p -x265-params log-level=none
    video mpeg2 "ts mpg vob" mpeg2video -r 25
    video mpeg1 "mpg" mpeg1video -r 25
    video wmv2 "wmv" wmv2
    video wmv1 "asf" wmv1
    video msmpeg4 "asf" msmpeg4
    audio aac "ts" aac
    audio mp2 "ts mpg" mp2
    audio ac3 "ts vob" ac3
    audio eac3 "ts" eac3
    audio opus "ts" libopus -ar 48000
    audio lpcm "vob" pcm_dvd -ar 48000
    audio wmav2 "wma" wmav2
    audio wmav1 "asf" wmav1
    audio mp3 "asf" libmp3lame
    # Streams side by side: each verdict, not only the one decodebin links.
    av="-f lavfi -i testsrc=size=64x48:rate=25:duration=0.6 -f lavfi -i sine=sample_rate=48000:duration=0.6"
    ff two-h264-aac.ts $av -c:v libx264 -pix_fmt yuv420p -c:a aac
    ff two-mpeg2-ac3.vob $av -c:v mpeg2video -c:a ac3
    ff two-wmv2-wmav2.wmv $av -c:v wmv2 -c:a wmav2
    ff two-h264-aac.mp4 $av -c:v libx264 -pix_fmt yuv420p -c:a aac
    ff two-vp9-opus.mkv $av -c:v libvpx-vp9 -b:v 100k -c:a libopus
    printf '1\n00:00:00,000 --> 00:00:00,500\nHello\n\n2\n00:00:00,500 --> 00:00:01,000\nWorld\n' \
        >"$out/text.srt"
    ff ff-srt.mkv -i "$out/text.srt" -c:s srt
    ff ff-ass.mkv -i "$out/text.srt" -c:s ass
    ff ff-webvtt.mkv -i "$out/text.srt" -c:s webvtt
    ff ff-webvtt.webm -i "$out/text.srt" -c:s webvtt
    ff ff-tx3g.mp4 -i "$out/text.srt" -c:s mov_text
    ff ff-tx3g.mov -i "$out/text.srt" -c:s mov_text
fi

if command -v gst-launch-1.0 >/dev/null; then
    gst() {  # file name, muxer, then the pipeline up to it
        name=$1 mux=$2
        shift 2
        $lim gst-launch-1.0 -q "$@" ! $mux ! filesink location="$out/$name" >/dev/null 2>&1 ||
            rm -f "$out/$name"
    }
    src="videotestsrc num-buffers=3 ! video/x-raw,width=64,height=48,framerate=5/1"
    asrc="audiotestsrc num-buffers=5 ! audio/x-raw,rate=48000,channels=2"
    gst gst-jpeg.mp4 mp4mux $src ! jpegenc
    gst gst-jpeg.mov qtmux $src ! jpegenc
    gst gst-jpeg.mkv matroskamux $src ! jpegenc
    gst gst-vp8.webm webmmux $src ! vp8enc deadline=1
    gst gst-vp9.mkv matroskamux $src ! vp9enc deadline=1
    gst gst-h264.mp4 mp4mux $src ! avenc_h264_omx
    gst gst-mpeg4.mp4 mp4mux $src ! avenc_mpeg4
    gst gst-mpeg4.mkv matroskamux $src ! avenc_mpeg4
    gst gst-i420.mkv matroskamux $src,format=I420
    gst gst-opus.webm webmmux $asrc ! opusenc
    gst gst-opus.mp4 mp4mux $asrc ! opusenc
    gst gst-vorbis.webm webmmux $asrc ! vorbisenc
    gst gst-flac.mkv matroskamux $asrc ! flacenc
    gst gst-mp3.mp4 mp4mux $asrc ! lamemp3enc
    gst gst-mp3.mkv matroskamux $asrc ! lamemp3enc
    gst gst-aac.mp4 mp4mux $asrc ! avenc_aac
    gst gst-aac.mkv matroskamux $asrc ! avenc_aac
    gst gst-ac3.mkv matroskamux $asrc ! avenc_ac3
    gst gst-alaw.mov qtmux $asrc ! alawenc
    gst gst-pcm.mov qtmux $asrc,format=S16LE
    gst gst-pcm.mkv matroskamux $asrc,format=S16LE
    gst gst-frag-h264.mp4 "mp4mux fragment-duration=100" $src ! avenc_mpeg4
    gst gst-wavpack.mkv matroskamux $asrc ! wavpackenc
    gst gst-mpeg2.ts mpegtsmux $src ! avenc_mpeg2video
    gst gst-mp3.ts mpegtsmux $asrc ! lamemp3enc
    gst gst-aac.ts mpegtsmux $asrc ! avenc_aac
    gst gst-ac3.ts mpegtsmux $asrc ! avenc_ac3
    gst gst-mpeg2.mpg mpegpsmux $src ! avenc_mpeg2video
    gst gst-mp3.mpg mpegpsmux $asrc ! lamemp3enc
    gst gst-wmv2.wmv asfmux $src ! avenc_wmv2
    gst gst-wmav2.wma asfmux $asrc ! avenc_wmav2
fi

if command -v mkvmerge >/dev/null; then
    # mkvmerge's own CodecIDs: AVI formats wrapped as V_MS/VFW/FOURCC and A_MS/ACM.
    mkv() {  # file name, then sources
        name=$1
        shift
        $lim mkvmerge -q -o "$out/$name" "$@" >/dev/null 2>&1
        [ $? -le 1 ] || rm -f "$out/$name"
    }
    tmp="$out/avi-sources"
    mkdir -p "$tmp"
    if command -v ffmpeg >/dev/null; then
        for spec in "div3:msmpeg4 -vtag DIV3" "xvid:mpeg4 -vtag XVID" "mjpeg:mjpeg -pix_fmt yuvj420p" \
            "huffyuv:huffyuv -pix_fmt yuv422p" "wmv2:wmv2" "h264:libx264 -pix_fmt yuv420p"; do
            n=${spec%%:*}
            $lim ffmpeg -nostdin -loglevel error -y $v -an -c:v ${spec#*:} "$tmp/$n.avi" 2>/dev/null &&
                mkv "mkvmerge-$n.mkv" "$tmp/$n.avi"
        done
        for spec in "pcm:pcm_s16le" "mp3:libmp3lame" "adpcm_ms:adpcm_ms" "alaw:pcm_alaw -ar 8000"; do
            n=${spec%%:*}
            $lim ffmpeg -nostdin -loglevel error -y $a -vn -c:a ${spec#*:} "$tmp/$n.wav" 2>/dev/null &&
                mkv "mkvmerge-$n.mkv" "$tmp/$n.wav"
        done
        for f in ff-h264.mp4 ff-hevc.mp4 ff-aac.mp4 ff-opus.mkv ff-ac3.mkv ff-flac.mkv; do
            [ -f "$out/$f" ] && mkv "mkvmerge-${f#ff-}.mkv" "$out/$f"
        done
        [ -f "$out/text.srt" ] && mkv mkvmerge-srt.mkv "$out/text.srt"
    fi
    rm -rf "$tmp"
fi
rm -f "$out/text.srt"
exit 0
