#!/usr/bin/env python3
"""A node exporter's metrics page of many file systems, and a loopback server for it.

  remote_page.py page COUNT FILE   writes a page of COUNT file systems to FILE
  remote_page.py serve DIR         serves DIR's files on 127.0.0.1 at a port of the kernel's
                                   choosing, prints the port on its first line, runs until killed

The page has what an exporter writes for each file system: seven node_filesystem_* series
(avail_bytes, device_error, files, files_free, free_bytes, readonly, size_bytes, each with its
HELP and TYPE lines and one sample per file system, in the exporter's spelling of the figures),
and before and after them the exporter's other lines (the Go runtime, CPUs, memory, network).
The figures are whole numbers of 4 KiB blocks, as a file system reports them.
"""
import http.server
import os
import sys

SERIES = [
    ("avail_bytes", "Filesystem space available to non-root users in bytes.", "gauge"),
    ("device_error", "Whether an error occurred while getting statistics for the given device.",
     "gauge"),
    ("files", "Filesystem total file nodes.", "gauge"),
    ("files_free", "Filesystem total free file nodes.", "gauge"),
    ("free_bytes", "Filesystem free space in bytes.", "gauge"),
    ("readonly", "Filesystem read-only status.", "gauge"),
    ("size_bytes", "Filesystem size in bytes.", "gauge"),
]


def figure(n):
    """A number as the exporter writes a float64: %g-like with up to 17 digits."""
    text = repr(float(n))
    if text.endswith(".0"):
        text = text[:-2]
    if "e" not in text and len(text) > 7:
        mantissa = text.rstrip("0")
        digits = len(text) - 1
        head = mantissa[0] + ("." + mantissa[1:] if len(mantissa) > 1 else "")
        text = "%se+%02d" % (head, digits)
    return text


def other_lines(part):
    out = []
    if part == 0:
        out.append("# HELP go_gc_duration_seconds A summary of the pause duration of garbage "
                   "collection cycles.")
        out.append("# TYPE go_gc_duration_seconds summary")
        for q in ("0", "0.25", "0.5", "0.75", "1"):
            out.append('go_gc_duration_seconds{quantile="%s"} 2.3785e-05' % q)
        out.append("go_gc_duration_seconds_sum 0.012345678")
        out.append("go_gc_duration_seconds_count 412")
        out.append("# HELP go_goroutines Number of goroutines that currently exist.")
        out.append("# TYPE go_goroutines gauge")
        out.append("go_goroutines 9")
        out.append("# HELP node_cpu_seconds_total Seconds the CPUs spent in each mode.")
        out.append("# TYPE node_cpu_seconds_total counter")
        for cpu in range(16):
            for mode in ("idle", "iowait", "irq", "nice", "softirq", "steal", "system", "user"):
                out.append('node_cpu_seconds_total{cpu="%d",mode="%s"} %d.%02d'
                           % (cpu, mode, 1000 + cpu * 37, cpu))
        out.append("# HELP node_disk_read_bytes_total The total number of bytes read "
                   "successfully.")
        out.append("# TYPE node_disk_read_bytes_total counter")
        for d in range(8):
            out.append('node_disk_read_bytes_total{device="vd%s"} 1.2345678e+09'
                       % chr(ord("a") + d))
    else:
        for name, help_text in (("MemAvailable", "Memory information field MemAvailable_bytes."),
                                ("MemFree", "Memory information field MemFree_bytes."),
                                ("MemTotal", "Memory information field MemTotal_bytes.")):
            out.append("# HELP node_memory_%s_bytes %s" % (name, help_text))
            out.append("# TYPE node_memory_%s_bytes gauge" % name)
            out.append("node_memory_%s_bytes 1.6624013312e+10" % name)
        out.append("# HELP node_network_receive_bytes_total Network device statistic "
                   "receive_bytes.")
        out.append("# TYPE node_network_receive_bytes_total counter")
        for i in range(8):
            out.append('node_network_receive_bytes_total{device="eth%d"} 8.765432e+07' % i)
        out.append("# HELP node_scrape_collector_success node_exporter: Whether a collector "
                   "succeeded.")
        out.append("# TYPE node_scrape_collector_success gauge")
        for c in ("cpu", "diskstats", "filesystem", "meminfo", "netdev", "uname"):
            out.append('node_scrape_collector_success{collector="%s"} 1' % c)
        out.append("# HELP promhttp_metric_handler_requests_total Total number of scrapes by "
                   "HTTP status code.")
        out.append("# TYPE promhttp_metric_handler_requests_total counter")
        for code in ("200", "500", "503"):
            out.append('promhttp_metric_handler_requests_total{code="%s"} 0' % code)
    return out


def page(count):
    systems = []
    for i in range(count):
        if i == 0:
            systems.append(("/dev/vda1", "ext4", "/"))
        elif i % 10 == 3:
            systems.append(("tmpfs", "tmpfs", "/run/user/%d" % (1000 + i)))
        elif i % 10 == 7:
            systems.append(("nas%d:/export/home%d" % (i % 7, i), "nfs4", "/net/home%d" % i))
        else:
            systems.append(("/dev/mapper/vg%d-lv%d" % (i % 5, i), "xfs", "/srv/volume%05d" % i))
    lines = other_lines(0)
    for name, help_text, kind in SERIES:
        lines.append("# HELP node_filesystem_%s %s" % (name, help_text))
        lines.append("# TYPE node_filesystem_%s %s" % (name, kind))
        for i, (device, fstype, mount) in enumerate(systems):
            blocks = 262144 + i * 4099
            free = blocks // 3 + i
            values = {
                "avail_bytes": (free - free // 20) * 4096,
                "device_error": 0,
                "files": blocks // 4,
                "files_free": blocks // 5,
                "free_bytes": free * 4096,
                "readonly": 0,
                "size_bytes": blocks * 4096,
            }
            lines.append('node_filesystem_%s{device="%s",fstype="%s",mountpoint="%s"} %s'
                         % (name, device, fstype, mount, figure(values[name])))
    lines += other_lines(1)
    return "\n".join(lines) + "\n"


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def guess_type(self, path):
        return "text/plain; version=0.0.4; charset=utf-8"

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "page":
        with open(sys.argv[3], "w", encoding="utf-8") as f:
            f.write(page(int(sys.argv[2])))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "serve":
        os.chdir(sys.argv[2])
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        print(server.server_address[1], flush=True)
        server.serve_forever()
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
