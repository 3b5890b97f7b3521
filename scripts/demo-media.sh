# Shared by scripts/run and scripts/soak (sourced, not run): the demo
# channel's clip and its local web server.

# The demo's video slide plays a clip that GStreamer writes once into
# demo/media (it is not kept in the repository): six seconds of a moving
# test picture and a tone.
make_demo_clip() {
  local clip=$1/demo/media/clip.ogv
  [ -s "$clip" ] && return 0
  gst-launch-1.0 -q -e oggmux name=mux ! filesink location="$clip.part" \
    videotestsrc num-buffers=150 pattern=ball ! video/x-raw,width=640,height=360,framerate=25/1 ! \
      theoraenc ! queue ! mux. \
    audiotestsrc num-buffers=259 ! audio/x-raw,rate=44100 ! audioconvert ! vorbisenc ! queue ! mux. \
    && mv "$clip.part" "$clip"
}

# The demo's web slide shows demo/web/index.html, served on 127.0.0.1 at the
# port the channel names for as long as the calling script runs (its EXIT
# trap ends the server).
demo_web_port=8619
serve_demo_web() {
  /usr/bin/python3 -m http.server "$demo_web_port" --bind 127.0.0.1 --directory "$1/demo/web" >/dev/null 2>&1 &
  demo_web_server=$!
  trap 'kill "$demo_web_server" 2>/dev/null || true' EXIT
  for _ in $(seq 1 50); do
    kill -0 "$demo_web_server" 2>/dev/null || break
    (exec 3<>"/dev/tcp/127.0.0.1/$demo_web_port") 2>/dev/null && break
    sleep 0.1
  done
  kill -0 "$demo_web_server" 2>/dev/null ||
    echo "port $demo_web_port is taken: the web slide shows what listens there" >&2
}
