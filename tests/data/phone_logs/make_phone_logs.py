"""Makes the phone logs docs/tools.md replays ("Replay a phone log"): one
scripted motion, a side+ stroke, a thrust and a pumped lift stroke, reported
at about 100 Hz with jittered times, written as three phone logger apps
export it, each in its own phone's axes and units:

  android_phyphox.csv      phyphox on Android: "Time (s)", m/s^2, Android axes
  ios_sensorlog.csv        SensorLog on iOS: seconds since reboot, g, Core
                           Motion's opposite signs
  android_sensorlogger.csv Sensor Logger's TotalAcceleration on Android: five
                           columns (time in ns since 1970, seconds_elapsed,
                           z, y, x), m/s^2

The phone lies like a remote: screen up, top edge pointing ahead. Run from
the repository's root after building pexlan-synth:

  python3 tests/data/phone_logs/make_phone_logs.py build/test/tools/synth/pexlan-synth
"""

import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).parent
STANDARD_GRAVITY = 9.80665  # m/s^2 in 1 g
SCRIPT = """seed 3
reports rate=100 jitter=0.2 unit=us
noise 0.01
rest 60 pitch=0.1 roll=0.2
swing side+ 3 8
rest 50
thrust 3 4
rest 50
pump lift+ 3 10 x4
rest 60
"""
BOOT_SECONDS = 35012.25  # an iPhone's uptime at the start of the log
EPOCH_NS = 1700000000000000000  # the wall clock at the start, ns since 1970


def reports(synth):
    """(time in us, x, y, z in the tracker's axes and g) of every report."""
    text = subprocess.run([synth], input=SCRIPT, capture_output=True, text=True, check=True).stdout
    rows = [line.split(",") for line in text.splitlines()[1:]]
    return [(int(t), float(x), float(y), float(z)) for t, x, y, z in rows]


def android(x, y, z):
    """Android's accelerometer, m/s^2, of a phone held like a remote."""
    return (-x * STANDARD_GRAVITY, -y * STANDARD_GRAVITY, z * STANDARD_GRAVITY)


def ios(x, y, z):
    """Core Motion's accelerometer, g: the opposite of Android's sign."""
    return (x, y, -z)


def number(value):
    return f"{value:.6g}"


def write(name, header, rows):
    lines = [header] + [",".join(row) for row in rows]
    (HERE / name).write_text("\n".join(lines) + "\n")


def main():
    motion = reports(sys.argv[1])
    write("android_phyphox.csv",
          '"Time (s)","Acceleration x (m/s^2)","Acceleration y (m/s^2)",'
          '"Acceleration z (m/s^2)"',
          [[f"{t / 1e6:.6f}", *map(number, android(x, y, z))] for t, x, y, z in motion])
    write("ios_sensorlog.csv",
          "accelerometerTimestamp_sinceReboot(s),accelerometerAccelerationX(G),"
          "accelerometerAccelerationY(G),accelerometerAccelerationZ(G)",
          [[f"{BOOT_SECONDS + t / 1e6:.6f}", *map(number, ios(x, y, z))]
           for t, x, y, z in motion])
    write("android_sensorlogger.csv", "time,seconds_elapsed,z,y,x",
          [[str(EPOCH_NS + 1000 * t), f"{t / 1e6:.6f}", *map(number, android(x, y, z)[::-1])]
           for t, x, y, z in motion])


if __name__ == "__main__":
    main()
