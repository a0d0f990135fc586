"""Synthesises the music with sox and encodes it with lame: no tags with dates, same bytes each run."""
import os
import subprocess
import tempfile

from .common import read_json, write_bytes

RATE = 44100
_STEPS = {"C": -9, "C#": -8, "D": -7, "D#": -6, "E": -5, "F": -4, "F#": -3, "G": -2, "G#": -1,
          "A": 0, "A#": 1, "B": 2}


def frequency(note, seconds):
    """Equal-tempered pitch, rounded to a whole number of cycles per loop so the loop joins."""
    name, octave = note[:-1], int(note[-1])
    hz = 440.0 * 2 ** ((_STEPS[name] + 12 * (octave - 4)) / 12.0)
    return round(hz * seconds) / float(seconds)


def _sox(args):
    subprocess.run(["sox", "-D", "-R"] + args, check=True, capture_output=True)


def render_track(desc, mp3_path):
    seconds = desc["seconds"]
    with tempfile.TemporaryDirectory() as tmp:
        parts = []

        def tone(kind, note, length, volume, effects):
            path = os.path.join(tmp, "%02d.wav" % len(parts))
            _sox(["-n", "-r", str(RATE), "-c", "1", "-b", "16", path, "synth", str(length), kind,
                  "%.6f" % frequency(note, seconds), "vol", str(volume)] + effects)
            parts.append(path)

        period = 1.0 / desc["tremolo"]
        for note in desc["drone"]:
            tone("sine", note, seconds, 0.22, ["tremolo", "%.4f" % (1 / period), "30"])
        for note in desc["pad"]:
            tone("triangle", note, seconds, 0.07, ["tremolo", "%.4f" % (2 / period), "40",
                                                   "lowpass", "1200"])
        for start, note in desc["bells"]:
            tone("sine", note, 4, 0.12, ["fade", "q", "0.02", "4", "3.9", "pad", str(start),
                                         "0", "trim", "0", str(seconds - start)])
        mixed = os.path.join(tmp, "mix.wav")
        inputs = parts if len(parts) > 1 else parts + parts
        _sox(["-m"] + inputs + ["-c", "2", mixed, "trim", "0", str(seconds), "reverb", "60",
                                "50", "90", "pad", "0", "0", "trim", "0", str(seconds),
                                "fade", "h", "0.5", str(seconds), "0.5", "norm", "-6"])
        encoded = os.path.join(tmp, "out.mp3")
        subprocess.run(["lame", "--quiet", "--noreplaygain", "-m", "j", "-b", "112", mixed,
                        encoded], check=True, capture_output=True)
        with open(encoded, "rb") as f:
            write_bytes(mp3_path, f.read())


def build(src, out):
    for target, desc in sorted(read_json(os.path.join(src, "art", "music.json"))["tracks"].items()):
        render_track(desc, os.path.join(out, target))
