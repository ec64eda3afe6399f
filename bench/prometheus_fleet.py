#!/usr/bin/env python3
"""Recorded answers of a metrics server's query API, and the query URL the programs ask.

  prometheus_fleet.py fleet COUNT FILE   writes the answer to the fleet query for COUNT
                                         machines (3 to 12 file systems each) to FILE
  prometheus_fleet.py query INSTANCE     prints the query of one machine, percent-encoded as
                                         the programs send it (after /api/v1/query?query=)

The fleet answer holds what the server gives for each machine: the number of its file systems,
its up series and the time of its last scrape, in the server's own JSON spelling.
"""
import json
import random
import sys
import urllib.parse

NOW = 1798912230.206


def fleet(count):
    random.seed(count)
    result = []
    for i in range(count):
        labels = {"instance": "web%d.example.internal:9100" % i, "job": "node"}
        result.append({"metric": dict(labels, scrape="volumes"),
                       "value": [NOW, str(random.randint(3, 12))]})
        result.append({"metric": dict(labels, __name__="up", scrape="up"),
                       "value": [NOW, "1" if i % 50 else "0"]})
        result.append({"metric": dict(labels, scrape="time"),
                       "value": [NOW, "%.3f" % (NOW - random.random() * 15)]})
    return json.dumps({"status": "success", "data": {"resultType": "vector", "result": result}},
                      separators=(",", ":"))


def query(instance):
    matchers = 'instance="%s"' % instance.replace("\\", "\\\\").replace('"', '\\"')
    text = ('{__name__=~"node_filesystem_(size|avail)_bytes|node_filesystem_device_error|up",'
            + matchers + '} or label_replace(timestamp(up{' + matchers
            + '}),"scrape","time","","")')
    return urllib.parse.quote(text, safe="-._~")


if __name__ == "__main__":
    if sys.argv[1] == "fleet":
        with open(sys.argv[3], "w") as out:
            out.write(fleet(int(sys.argv[2])))
    elif sys.argv[1] == "query":
        print(query(sys.argv[2]))
    else:
        sys.exit(__doc__)
