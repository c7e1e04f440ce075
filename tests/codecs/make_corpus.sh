#!/bin/sh
# Makes a corpus of small real AVI files in OUT with every writer installed:
# ffmpeg with each encoder it has that AVI takes, GStreamer's avimux, and
# copies whose codes are stored reversed. Encoders this ffmpeg lacks are
# left out quietly; the oracles decide what each file holds.
#   make_corpus.sh OUT
set -u
out=$1
mkdir -p "$out"
ff() {  # name, then ffmpeg output options
    name=$1
    shift
    timeout 60 ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$out/$name.avi" 2>/dev/null ||
        rm -f "$out/$name.avi"
}
video() {  # name encoder [options...]
    name=$1
    enc=$2
    shift 2
    ff "v-$name" -f lavfi -i testsrc=size=64x48:rate=5:duration=0.6 -an -c:v "$enc" "$@"
}
audio() {
    name=$1
    enc=$2
    shift 2
    ff "a-$name" -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.3 -vn -c:a "$enc" "$@"
}

if command -v ffmpeg >/dev/null; then
    video h264 libx264 -pix_fmt yuv420p
    video h264rgb libx264rgb
    video hevc libx265 -pix_fmt yuv420p -x265-params log-level=none
    video mpeg4 mpeg4
    video xvid libxvid
    video divx mpeg4 -vtag DIVX
    video dx50 mpeg4 -vtag DX50
    video msmpeg4v2 msmpeg4v2
    video msmpeg4v3 msmpeg4
    video div3 msmpeg4 -vtag DIV3
    video wmv1 wmv1
    video wmv2 wmv2
    video mjpeg mjpeg -pix_fmt yuvj420p
    video ljpeg ljpeg -strict -2
    video jpegls jpegls
    video jpeg2000 jpeg2000 -pix_fmt yuv420p
    video mpeg1 mpeg1video -r 25
    video mpeg2 mpeg2video -r 25
    video mp1v mpeg1video -r 25 -vtag mp1v
    video mp2v mpeg2video -r 25 -vtag mp2v
    video h261 h261 -s 176x144
    video h263 h263 -s 128x96
    video h263p h263p -s 128x96
    video flv1 flv
    video vp8 libvpx -b:v 100k
    video vp9 libvpx-vp9 -b:v 100k
    video av1 libaom-av1 -cpu-used 8 -b:v 100k
    video theora libtheora
    video ffv1 ffv1
    video ffvhuff ffvhuff
    video huffyuv huffyuv -pix_fmt yuv422p
    video utvideo utvideo -pix_fmt yuv420p
    video magicyuv magicyuv -pix_fmt yuv420p
    video prores prores_ks -pix_fmt yuv422p10le
    video dnxhr dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p -s 256x120
    video hap hap -s 64x48
    video snow snow -strict -2
    video asv1 asv1
    video asv2 asv2
    video cinepak cinepak
    video cljr cljr -s 64x48
    video msvideo1 msvideo1
    video zlib zlib
    video zmbv zmbv
    video png png
    video qtrle qtrle
    video rpza rpza
    video smc smc -pix_fmt pal8
    video dvvideo dvvideo -s 720x576 -pix_fmt yuv420p -r 25
    video flashsv flashsv
    video svq1 svq1
    video rv10 rv10
    video rv20 rv20
    video cfhd cfhd
    video rgb24 rawvideo -pix_fmt bgr24
    video rgb32 rawvideo -pix_fmt bgra
    video rgb16 rawvideo -pix_fmt rgb565le
    video rgb15 rawvideo -pix_fmt rgb555le
    video pal8 rawvideo -pix_fmt pal8
    video gray rawvideo -pix_fmt gray
    video yuv420p rawvideo -pix_fmt yuv420p
    video nv12 rawvideo -pix_fmt nv12
    video yuyv rawvideo -pix_fmt yuyv422
    video uyvy rawvideo -pix_fmt uyvy422
    video yv12 rawvideo -pix_fmt yuv420p -vtag YV12
    video v210 v210
    video v308 v308
    video v408 v408
    video r210 r210
    video avrp avrp
    video y41p y41p
    video ayuv ayuv
    video speedhq speedhq
    video roq roqvideo -s 64x48 -strict -2

    audio pcm16 pcm_s16le
    audio pcm8 pcm_u8
    audio pcm24 pcm_s24le
    audio pcm32 pcm_s32le
    audio float pcm_f32le
    audio double pcm_f64le
    audio alaw pcm_alaw -ar 8000
    audio mulaw pcm_mulaw -ar 8000
    audio mp2 mp2
    audio mp3 libmp3lame
    audio aac aac
    audio ac3 ac3
    audio eac3 eac3
    audio dts dca -strict -2 -ar 48000
    audio flac flac -strict -2
    audio vorbis libvorbis
    audio opus libopus -ar 48000
    audio speex libspeex -ar 16000
    audio wmav1 wmav1
    audio wmav2 wmav2
    audio adpcm_ms adpcm_ms
    audio adpcm_ima_wav adpcm_ima_wav
    audio adpcm_yamaha adpcm_yamaha
    audio adpcm_swf adpcm_swf -ar 22050
    audio g722 g722 -ar 16000
    audio g726 g726 -ar 8000
    audio g723_1 g723_1 -ar 8000 -b:a 6300
    audio gsm_ms libgsm_ms -ar 8000
    audio truehd truehd -strict -2 -ar 48000
    audio mlp mlp -strict -2 -ar 48000
    audio alac alac
    audio wavpack wavpack
    audio sonic sonic -strict -2
    audio tta tta
    audio nellymoser nellymoser -ar 22050
    audio real_144 real_144 -ar 8000
    audio amr_nb libopencore_amrnb -ar 8000
    audio extensible pcm_s16le -ac 6 -ar 48000
fi

if command -v gst-launch-1.0 >/dev/null; then
    gst() {
        name=$1
        shift
        timeout 60 gst-launch-1.0 -q "$@" ! avimux ! filesink location="$out/gst-$name.avi" >/dev/null 2>&1 ||
            rm -f "$out/gst-$name.avi"
    }
    src="videotestsrc num-buffers=3 ! video/x-raw,width=64,height=48,framerate=5/1"
    asrc="audiotestsrc num-buffers=3 ! audio/x-raw,rate=44100,channels=1"
    gst jpeg $src ! jpegenc
    gst i420 $src,format=I420
    gst rgb $src,format=BGR
    gst yuy2 $src,format=YUY2
    gst vp8 $src ! vp8enc deadline=1
    gst mp3 $asrc ! lamemp3enc
    gst pcm $asrc,format=S16LE
    gst alaw $asrc ! alawenc
    gst mulaw $asrc ! mulawenc
    gst flac $asrc ! flacenc
    gst vorbis $asrc ! vorbisenc
    gst mp2 $asrc ! twolamemp2enc
fi

# Codes stored back to front, as some writers do: the handler and the
# compression of a copy patched in place.
reverse_copy() {  # source copy code reversed
    [ -f "$out/$1.avi" ] || return 0
    python3 - "$out/$1.avi" "$out/$2.avi" "$3" "$4" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
code, rev = sys.argv[3].encode(), sys.argv[4].encode()
i = data.find(b"strl")
data[i:] = data[i:].replace(code, rev, 2)
open(sys.argv[2], "wb").write(data)
PY
}
if command -v python3 >/dev/null; then
    reverse_copy v-h264 r-h264 H264 462H
    reverse_copy v-div3 r-div3 DIV3 3VID
fi
exit 0
