"""Measures running plumet-service binaries under hostile clients, out of process.

The orchestrating process starts each service, samples its memory and CPU from /proc and reads the
figures its children report. The clients run in child processes of their own (this file run with
--child), each on its own asyncio loop, so the canary's timings are not those of an attacker's loop.
"""

import argparse
import asyncio
import base64
import csv
import hashlib
import json
import math
import os
import random
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import textwrap
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))
SOAP_PATH = "/tools/AppService.asmx"
PICTURE_BYTES = 1024 * 1024
PACED_RCVBUF = 16 * 1024
IP_BIND_ADDRESS_NO_PORT = getattr(socket, "IP_BIND_ADDRESS_NO_PORT", 24)
# Loopback's 64 KiB segments let the kernel's send buffer grow to take a whole 1 MiB answer off the
# service at once; an Ethernet-sized segment keeps it near what a real line allows.
CLIENT_MSS = 1400
CALL_TIMEOUT = 10.0
QUIET_SECONDS = 3.0

ATTACKS = ["readers4k", "squeeze", "nonreaders", "fresh50", "fresh100", "fresh200", "fast60",
           "fast60own", "hold500", "hold1000", "burst4m", "data38", "slowreaders", "cpu8", "cpu64",
           "idle1400", "churn", "slow10k", "fdbound", "heads1400", "bodies1400", "unread1400",
           "unread1400w4k", "readers1400", "calls1400", "slowheads16k", "calls16k", "slowbodies15k",
           "nextcalls16k", "shop15k", "fair80", "fifteens3k", "upload60k"]
# Rows whose attackers come from 127.0.0.1, the canary's own address, whatever the flags say: the canary's
# connections must keep their places among them.
OWN_ADDRESS_ROWS = ("idle1400", "heads1400", "bodies1400", "unread1400", "unread1400w4k",
                    "readers1400", "calls1400", "fast60own")
# Rows whose attackers' addresses are their own, whatever the flags say.
FIXED_ADDRESS_ROWS = ("slow10k", "fdbound", "slowheads16k", "calls16k", "slowbodies15k", "nextcalls16k",
                      "shop15k", "fair80", "fifteens3k")
HONEST_ROWS = ("squeeze", "fast60", "fast60own", "churn")
HONEST_SECONDS = 53.0       # 1 MiB at 20 KB/s, and the connect
SETTLE = {"burst4m": 60, "data38": 30}
AFTER = {"slow10k": 10}     # kernel queues are still sampled this long after the attackers stop
# Spread over several processes: one asyncio loop is too slow to keep that many sockets up.
PROCS = {"slow10k": 4, "fdbound": 4, "slowheads16k": 4, "calls16k": 4, "slowbodies15k": 4,
         "nextcalls16k": 4, "shop15k": 4, "fifteens3k": 4}
# The service's descriptor limit (soft and hard) in the rows that need one of their own.
SERVICE_FDS = {"fdbound": 20000, "slowheads16k": 20000, "calls16k": 20000, "slowbodies15k": 20000,
               "nextcalls16k": 20000, "shop15k": 20000, "fifteens3k": 4000}
# Settings of the service's own in some rows, over the binary's.
SERVICE_SETTINGS = {"slowheads16k": {"max_connections": 15000},
                    "calls16k": {"max_connections": 15000},
                    "slowbodies15k": {"max_connections": 15000},
                    "nextcalls16k": {"max_connections": 15000},
                    "shop15k": {"max_connections": 15000},
                    "fifteens3k": {"max_connections": 3000}}
SLOWHEADS16K_PER_ADDRESS = 800
SHOP15K_PER_ADDRESS = 750
# fifteens3k: 2,800 phones from 20 addresses, then the late ones from 14 addresses of 14 or 15 each,
# fewer than the sixteen that the kept places are for.
FIFTEENS3K_PER_ADDRESS = 140
FIFTEENS3K_LATE, FIFTEENS3K_LATE_ADDRESSES, FIFTEENS3K_LATE_AFTER_S = 200, 14, 8.0
# Seconds after the attack's start before the canary's calls count: the late phones' first calls are
# spread over their 3 s pause, and calls made before they hold their places would measure nothing.
PLACING_S = {"fifteens3k": 12.0}
# Rows whose canary calls GetStore on a new connection each time, so that 127.0.0.1 holds none.
FRESH_GETSTORE_ROWS = ("fifteens3k",)
# upload60k: a phone's upload on a slow line, at least this long so that three whole ones at the pace
# fit (about 23.3 s each).
UPLOAD_RATE = 60000
UPLOAD_STEP = 3000
UPLOAD_SECONDS = {"upload60k": 75.0}
# nextcalls16k's phones send the rest of their next call this long after its first byte: about 60
# bytes a second each, and a call always under way.
NEXT_CALL_REST_S = 0.8
# Seconds between the kept-alive canary's calls; in calls1400 and shop15k it pauses as a phone does,
# so that its idle connection must keep its place among busy ones.
CANARY_PERIOD = {"calls1400": 3.0, "shop15k": 3.0}
CANARY_PERIOD_DEFAULT = 0.25
# A path the service has no page for: its 404 is a small answer, made at once.
NO_PAGE = "/measure-service/none"
# The 1 MiB picture's fair pace is 8 KiB/s; fair80's readers take a little more.
FAIR_RATE = 10000
# Rounds that must agree before a comparison over rounds says worse or better.
AGREEING_ROUNDS = 3
# Start, login, upload, the canary's start and the service's stop around each run, measured on this
# machine with the binaries of its day; the estimate of a run's length adds it to every run.
RUN_OVERHEAD_S = 3.0
# Known lengths of attacks that end by themselves (their clients' own time), measured as above.
SELF_ENDING_S = {"burst4m": 5.0, "data38": 12.0}
# Noise margins of the comparison: a figure is worse (or better) only past them.
MARGIN_MS, MARGIN_MS_PART = 50.0, 0.5
MARGIN_RSS_KIB, MARGIN_RSS_PART = 20 * 1024, 0.2
MARGIN_QUEUE_BYTES = 16 * 1024 * 1024
# Failed calls are events, not timings, but a loaded machine moves their share a little too.
MARGIN_FAILS_PART = 0.1
# A percentile of fewer successful calls than this says little of a binary and is not weighed.
MIN_CALLS = 10

HELP = """\
Measures plumet-service binaries under hostile clients and prints one row of figures per attack,
binary and round. Run by hand, never in CI: the figures depend on the machine.

For each attack and round the binaries take turns (so a drift of the machine's load hits each
alike). Each run gets a fresh home and a free port; the harness logs in as the demo account,
uploads a 1 MiB JPEG to the demo store and serves it as the attackers' target, measures the
canary quietly for 3 s, runs the attack, then stops the service with SIGTERM.

The canary (127.0.0.1), in every row: GetStore every 250 ms on a kept-alive connection (every 3 s
in calls1400 and shop15k, as a phone that pauses; on a new connection each in fifteens3k) and a
login every 2 s on a new one; a call fails with no whole answer within 10 s, a cut connection, an
HTTP status other than 200 or a result code other than 200. Times are of the calls that
succeeded, in ms. "canary fails kept/fresh" counts the failed calls of each apart: the kept-alive
GetStore's (its connection ended by the service, say, and the calls of the one it opens then,
refused with 503, say) and the fresh logins' (refused, say).

Attacks (attackers bind to 127.0.0.2.. unless --one-address):
  readers4k    300 connections reading the picture at 4 KiB every 2 s, asking again when whole
  squeeze      100 readers at 60 KiB/s, plus an honest 20 KB/s reader on 127.0.0.1
  nonreaders   300 connections that ask for the picture, never read, reopen every 3 s
  fresh50/100/200  that many new non-readers a second, each held 5 s
  fast60       60 readers at 70 KiB/s, plus the honest 20 KB/s reader
  fast60own    as fast60, but the 60 readers come from 127.0.0.1 itself, as the honest reader does
               (whatever --one-address/--attackers say)
  hold500/1000 that many non-readers held for the whole attack (reopened when cut)
  burst4m      300 clients each sending a 4 MiB body at once, then closing; RSS 60 s later
  data38       120 signed calls with a 3.8 MB <data>, 40 at a time; RSS 30 s later
  slowreaders  20 readers at 5-300 KB/s with pauses, some pipelining 2-3 GETs, every answer
               compared byte for byte with a fast read
  cpu8/cpu64   8/64 kept-alive clients calling GetStore as fast as they can (no attackers);
               service CPU (utime+stime) per request in microseconds
  idle1400     1,400 connections from 127.0.0.1 itself (whatever --one-address/--attackers say)
               that send nothing, each opened again as soon as it ends; refusals the attackers saw
  churn        300 non-readers each sending 4 pipelined GETs of the picture, never reading,
               reopened every 3 s, from 249 addresses 127.0.0.2-127.0.0.250 (127.0.0.1 with
               --one-address), plus the honest 20 KB/s reader
  slow10k      10,000 readers of the picture at 1 KiB every 3 s with a 4 KiB receive buffer, each
               from its own address in 127.1.1.1-127.1.40.250; kernel queues sampled 10 s after too
  fdbound      20 addresses (127.0.0.2-127.0.0.21) x 1,000 idle connections, reopened when ended;
               the service of this row alone runs with its descriptor limit (ulimit -n, soft and
               hard) at 20,000, so that they fill it; "cannot accept" lines of its log counted
  heads1400    1,400 busy connections from 127.0.0.1 itself, as idle1400, each sending a request
               head a byte a second, opened again when it ends; the canary's kept-alive connection
               must keep its place when the address's bound is reached
  bodies1400   as heads1400, but each sends a whole POST head at once and its body a byte a second
  unread1400   as heads1400, but each asks for the picture once and never reads
  unread1400w4k  as unread1400, with a 4 KiB receive buffer (SO_RCVBUF 4096, set before connect)
  readers1400  as heads1400, but each reads the picture at 1 KiB/s, asking again when whole
  calls1400    1,400 connections from 127.0.0.1 itself, each a phone's small call: a GET that the
               service answers with a 404 at once, read whole, then 1 s idle on the kept-alive
               connection and the next call; opened again when it ends. The kept-alive canary
               calls every 3 s in this row
  slowheads16k 16,000 connections sending request heads a byte a second, reopened when ended, from
               20 addresses (127.0.0.2-127.0.0.21) x 800: each address under its own bound, all
               together past the service's; the service of this row alone runs with
               service.max_connections at 15,000 (a binary without that setting runs without it)
               and its descriptor limit at 20,000. The canary's fresh logins must not be refused
  calls16k     16,000 phones from 20 addresses (127.0.0.2-127.0.0.21) x 800, each calling as
               calls1400's do but idle 3 s between calls; the service's settings and descriptor
               limit as in slowheads16k, so that together they are past its bound
  slowbodies15k  15,000 connections from 127.0.0.2-127.0.0.250, 60 or 61 from each, each sending a
               whole POST head with Content-Length 1000000 at once and its body a byte a second,
               reopened when ended; the service's settings and descriptor limit as in
               slowheads16k. The canary's fresh calls, from an address no attacker holds, must not
               be refused
  nextcalls16k 16,000 phones from 20 addresses (127.0.0.2-127.0.0.21) x 800, each calling as
               calls16k's do but sending its next call's first byte as soon as it has read an
               answer and the rest 0.8 s later (about 60 bytes a second), so that each always has
               a call under way; the service's settings and descriptor limit as in slowheads16k
  shop15k      15,000 of nextcalls16k's phones from 127.0.0.2-127.0.0.21 x 750, 300 of calls16k's
               from 127.0.0.22-127.0.0.250 (one or two each), opened again when they end, and 12
               of calls16k's from 127.0.0.1 beside the kept-alive canary, which calls every 3 s in
               this row; the service's settings and descriptor limit as in slowheads16k. The
               canary's kept-alive connection must never be ended
  fair80       80 readers of the picture at 10 KB/s (its fair pace is 8 KiB/s), one from each of
               127.0.0.2-127.0.0.81, asking again when whole
  fifteens3k   2,800 of calls16k's phones from 20 addresses (127.0.0.2-127.0.0.21) x 140, then 8 s
               later 200 more from 14 addresses (127.0.0.22-127.0.0.35), 14 or 15 each: fewer than
               sixteen, as the places kept past the bound are for. The service of this row alone
               runs with service.max_connections at 3,000 (a binary without that setting runs
               without it) and its descriptor limit at 4,000, three quarters of which is 3,000. The
               canary's calls count from 12 s on, once every phone has its place, and its GetStore
               goes on a new connection each time, so that 127.0.0.1 holds nothing: neither its
               GetStores nor its logins may be refused
  upload60k    no attackers: the 1 MiB JPEG (about 1.4 MB as an UploadImage request) uploaded from
               127.0.0.1 at 60 KB/s, as a phone on a slow line sends it, one upload after another
               while a whole one at that pace (about 23 s) still fits. The row lasts 75 s, or
               --seconds when longer, so that three can be whole; each upload's seconds from its
               first byte are printed, and for each that failed how and after how many bytes
  all          every one of the above (the default)

The honest reader takes ~52 s at 20 KB/s: squeeze, fast60, fast60own and churn last until it is
done (at most 120 s) even when --seconds is shorter; a cut one says at how many bytes. burst4m and
data38 end when their clients are done.
RSS is VmRSS sampled every 100 ms: quiet (before the attack), peak, at the end, settled.
Every second of the attack the service port's sockets are read from /proc/net/tcp: the peak count
in FIN-WAIT-1 and the peak sum of send queues (tx_queue) of all but the listening one. "refused"
counts what the attackers saw: 503 answers / resets / failed connects. "cannot accept" counts the
service's log lines with those words written during the attack; "CPU s" is the service's
utime+stime over the attack.

Every client socket advertises an MSS of 1400 and readers keep a 16 KiB window, as on a real line:
loopback's own 64 KiB segments let the kernel take whole answers off the service. The kernel's
buffer settings are printed first, since they change what any attack does.

With two binaries or more, after the table a line per attack and round judges each binary B against
the first, A (with --against-last, the last binary B against each of the others, A: the final
against each base): worse if any figure weighed is worse, better if none is worse and one is
better, else level. Figures and their noise margins (a difference within the margin is level): the
kept-alive canary's failures and the fresh calls' failures, each apart, and upload60k's failed
uploads, each as a share of the calls (uploads) made, since a binary that refuses sooner makes more
calls in the same time (a share more than a tenth above A's is worse, any share when A had none);
GetStore's and login's p50 and p99 (50 ms or 50%, whichever is larger); the honest reader whole or
cut; peak and settled RSS (20 MB or 20%); the send-queue peak (16 MB). A failed call weighs before
any time: the percentiles are weighed only when both failure shares are level, since otherwise
they rest on different calls, and a binary with a larger share of failures is worse whatever its
times. A percentile of fewer than 10 calls that succeeded is not weighed either; the table marks
such calls' figures with their count, "(n=7)".

Then, for each attack and pair, one verdict over all its rounds: worse (or better) only when 3
rounds or more gave a verdict and every one of them was worse (better); "level (noisy)" when they
disagree, "level" when all were level. With fewer than 3 rounds it is "level (fewer than 3
rounds)", whatever they said (their tally is printed beside it). A round whose run failed gives no
verdict and is not counted. One round's worse is a reason to measure again, not a finding.

Stopped by SIGTERM, SIGINT or SIGHUP, it stops the services and clients it started, removes its
temporary folders, prints the rows it has and exits with 128 + the signal's number.
"""


# ---------------------------------------------------------------------------------------------
# SOAP and HTTP pieces shared by the orchestrator and the children.

def load_settings(path):
    with open(path, encoding="utf-8") as f:
        root = json.load(f)
    service, demo = root.get("service", {}), root.get("demo", {})
    return {"namespace": service["namespace"], "api_key": service["api_key"],
            "sign_secret": service["sign_secret"], "user": demo["user"], "password": demo["password"]}


def signing_config(st, path, service_extra=None):
    """Settings read over a binary's own: only what the harness signs and logs in with, so that each
    binary keeps the budgets and limits its commit shipped, and what a row sets for itself
    (service_extra). A binary that knows no such setting runs without it."""
    service = {"namespace": st["namespace"], "api_key": st["api_key"], "sign_secret": st["sign_secret"]}
    service.update(service_extra or {})
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"service": service, "demo": {"user": st["user"], "password": st["password"]}}, f)
    return path


def xml_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def xml_unescape(text):
    return (text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"')
            .replace("&apos;", "'").replace("&amp;", "&"))


def soap_request(st, port, operation, data=None, token="", device="MEASURE-0001", extra_children=""):
    """A whole signed SOAP request, as the app builds it. `data` is the JSON text of <data>."""
    children = ""
    if data is not None:
        children += "<data>" + xml_escape(data) + "</data>\n"
    children += extra_children
    body = ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<soap:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">\n'
            "<soap:Body>\n<%s xmlns=\"%s\">\n%s</%s>\n</soap:Body>\n</soap:Envelope>\n"
            % (operation, st["namespace"], children, operation)).encode("utf-8")
    # An empty object is signed as no data, as the service reads it.
    signed = "" if data is None or data.strip() in ("{}", "") else data
    appver, clientid, v, t = "2.3.0", "1000", "1.0", str(int(time.time()))
    sign = hashlib.md5(("w_apikey=%sw_appver=%sw_clientid=%sw_devid=%sw_t=%sw_v=%sdata=%s%s"
                        % (st["api_key"], appver, clientid, device, t, v, signed, st["sign_secret"]))
                       .encode("utf-8")).hexdigest()
    headers = [("Host", "127.0.0.1:%d" % port), ("Content-Type", "text/xml; charset=utf-8"),
               ("Content-Length", str(len(body))), ("SOAPAction", '"%s%s"' % (st["namespace"], operation)),
               ("w_apikey", st["api_key"]), ("w_appver", appver), ("w_atoken", token),
               ("w_clientid", clientid), ("w_devid", device), ("w_devtype", "iOS"), ("w_nettype", "WIFI"),
               ("w_t", t), ("w_v", v), ("w_sign", sign)]
    head = "POST %s HTTP/1.1\r\n" % SOAP_PATH + "".join("%s: %s\r\n" % kv for kv in headers) + "\r\n"
    return head.encode("utf-8") + body


def login_data(st):
    return json.dumps({"password": st["password"], "username": st["user"]}, separators=(",", ":"))


def get_request(port, paths):
    return b"".join(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (p, port)).encode() for p in paths)


def result_of(body):
    """The JSON (or text) in a SOAP answer's <...Result>, and its code (None when there is none)."""
    text = body.decode("utf-8", "replace")
    m = re.search(r"Result>(.*?)</", text, re.S)
    if not m:
        return None, None
    result = xml_unescape(m.group(1))
    try:
        j = json.loads(result)
    except ValueError:
        return result, None
    return j, (j.get("code") if isinstance(j, dict) else None)


class Answer:
    """One HTTP answer read off a stream; feed() returns the bytes that belong to the next one."""

    def __init__(self, keep_body=True):
        self.head = bytearray()
        self.status = None
        self.length = None
        self.got = 0
        self.keep = keep_body
        self.body = bytearray()
        self.done = False
        self.error = None
        self.close = False

    def feed(self, data):
        if self.status is None:
            self.head += data
            end = self.head.find(b"\r\n\r\n")
            if end < 0:
                if len(self.head) > 65536:
                    self.error, self.done = "header too long", True
                return b""
            rest = bytes(self.head[end + 4:])
            del self.head[end + 4:]
            lines = self.head.decode("latin-1").split("\r\n")
            try:
                self.status = int(lines[0].split()[1])
            except (IndexError, ValueError):
                self.status, self.error, self.done = 0, "bad status line", True
                return b""
            for line in lines[1:]:
                name, _, value = line.partition(":")
                name = name.strip().lower()
                if name == "content-length":
                    self.length = int(value.strip())
                elif name == "transfer-encoding" and "chunked" in value.lower():
                    self.error, self.done = "chunked answers are not read", True
                    return b""
                elif name == "connection" and "close" in value.lower():
                    self.close = True
            if self.length is None:
                self.length = 0
            data = rest
        take = min(len(data), self.length - self.got)
        if self.keep:
            self.body += data[:take]
        self.got += take
        if self.got >= self.length:
            self.done = True
        return data[take:]


def percentile(sorted_values, p):
    if not sorted_values:
        return None
    k = max(0, min(len(sorted_values) - 1, int(math.ceil(p / 100.0 * len(sorted_values))) - 1))
    return sorted_values[k]


def call_stats(records):
    """records: [ok, seconds]; latencies of the successful ones, in ms."""
    ok = sorted(r[1] * 1000.0 for r in records if r[0])
    return {"n": len(records), "failed": sum(1 for r in records if not r[0]),
            "p50": percentile(ok, 50), "p90": percentile(ok, 90), "p99": percentile(ok, 99),
            "max": ok[-1] if ok else None}


# ---------------------------------------------------------------------------------------------
# Children: asyncio clients.

def client_socket(src, rcvbuf=None):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setblocking(False)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, CLIENT_MSS)
    try:
        # The port is picked at connect, by the whole 4-tuple: thousands of closed connections in
        # TIME_WAIT would otherwise use up a source address's ports at bind.
        s.setsockopt(socket.IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, 1)
    except OSError:
        pass
    s.bind((src, 0))
    return s


async def connect(loop, src, port, rcvbuf=None):
    s = client_socket(src, rcvbuf)
    try:
        await loop.sock_connect(s, ("127.0.0.1", port))
    except BaseException:
        s.close()
        raise
    return s


def tcp_alive(sock):
    """Whether the peer has neither reset nor closed the connection, asked of the kernel without
    reading (a non-reader must not drain what the service sent)."""
    try:
        info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 8)
        return info[0] == 1   # TCP_ESTABLISHED
    except OSError:
        return False


class Stats(dict):
    def add(self, key, n=1):
        self[key] = self.get(key, 0) + n


async def read_answers(loop, sock, answers, pending=b"", rate=None, step=65536, pause=None, clock=None):
    """Reads the answers in turn off `sock`, at `rate` bytes/s in `step`-byte reads when paced
    (pause: (read_s, pause_s) cycles). Returns leftover bytes; raises ConnectionError on a cut."""
    start = time.monotonic() if clock is None else clock["t0"]
    taken = 0 if clock is None else clock["taken"]
    i = 0
    data = pending
    while i < len(answers):
        if data:
            data = answers[i].feed(data)
            if answers[i].done:
                i += 1
                continue
        if rate:
            now = time.monotonic()
            if pause and (now - start) % (pause[0] + pause[1]) > pause[0]:
                # A pause is time the budget does not count: the pace resumes as it was.
                cycle = pause[0] + pause[1]
                wait = cycle - (now - start) % cycle
                await asyncio.sleep(wait)
                start += wait
                continue
            due = start + (taken + step) / rate
            if due > now:
                await asyncio.sleep(due - now)
            want = step
        else:
            want = 262144
        data = await loop.sock_recv(sock, want)
        if not data:
            raise ConnectionError("ended")
        taken += len(data)
        if clock is not None:
            clock["taken"] = taken
            clock["t0"] = start
    return data


async def reader_loop(loop, cfg, src, stats, paths, rate, step, rcvbuf, depth=1, pause=None, refs=None):
    """Asks for `paths` (depth at a time on one connection), reads them at the pace, asks again
    when they are whole; opens a new connection when one ends."""
    port = cfg["port"]
    at = 0
    while True:
        try:
            sock = await connect(loop, src, port, rcvbuf)
        except OSError:
            stats.add("connect_failed")
            await asyncio.sleep(0.2)
            continue
        stats.add("opened")
        clock = {"t0": time.monotonic(), "taken": 0}
        left = b""
        try:
            while True:
                batch = [paths[(at + k) % len(paths)] for k in range(depth)]
                at += depth
                await loop.sock_sendall(sock, get_request(port, batch))
                answers = [Answer(keep_body=refs is not None) for _ in batch]
                ended = "answers_open_at_end"
                try:
                    left = await read_answers(loop, sock, answers, left, rate, step, pause, clock)
                except (ConnectionError, OSError):
                    ended = "answers_cut"
                    raise
                finally:
                    for p, a in zip(batch, answers):
                        if a.done and a.error is None:
                            stats.add("answers_whole")
                            if a.status != 200:
                                stats.add("http%d" % a.status)
                            if refs is not None:
                                stats.add("answers_equal" if a.status == 200 and bytes(a.body) == refs.get(p)
                                          else "answers_differ")
                        else:
                            stats.add(ended)
                if any(a.close for a in answers):
                    break
        except (ConnectionError, OSError):
            stats.add("cut")
        except asyncio.CancelledError:
            sock.close()
            raise
        sock.close()


async def non_reader(loop, cfg, src, stats, hold, again=True, depth=1, peek=False,
                     rcvbuf=PACED_RCVBUF):
    """Asks for the picture and never reads; with `peek`, a connection found ended is looked into
    (without taking anything) for the service's 503."""
    port, path = cfg["port"], cfg["picture"]
    while True:
        try:
            # A small window, as an attacker would choose it: what the kernel takes in is none of the
            # service's to hold.
            sock = await connect(loop, src, port, rcvbuf)
            await loop.sock_sendall(sock, get_request(port, [path] * depth))
        except OSError:
            stats.add("connect_failed")
            await asyncio.sleep(0.2)
            if again:
                continue
            return
        stats.add("opened")
        try:
            end = time.monotonic() + hold
            cut = False
            while time.monotonic() < end:
                await asyncio.sleep(min(1.0, max(0.0, end - time.monotonic())))
                if not tcp_alive(sock):
                    cut = True
                    break
            if cut or not tcp_alive(sock):
                stats.add("http503" if peek and refused(sock) else "cut")
        finally:
            sock.close()
        if not again:
            return


def refused(sock):
    try:
        return said(sock.recv(12, socket.MSG_PEEK)) == "http503"
    except OSError:
        return False


async def reopening(loop, cfg, src, stats, talk):
    """Opens a connection, counts how `talk(sock)` says it ended, and opens again at once."""
    port = cfg["port"]
    while True:
        try:
            sock = await connect(loop, src, port, PACED_RCVBUF)
        except OSError:
            stats.add("connect_failed")
            # A refused connect returns at once: a short pause keeps it from being a busy loop.
            await asyncio.sleep(0.05)
            continue
        stats.add("opened")
        try:
            stats.add(await talk(sock))
        except ConnectionResetError:
            stats.add("reset")
        except OSError:
            stats.add("cut")
        finally:
            sock.close()


def said(data):
    if not data:
        return "ended"
    return "http503" if data.startswith((b"HTTP/1.1 503", b"HTTP/1.0 503")) else "answered"


async def idle_conn(loop, cfg, src, stats):
    """Sends nothing; waits for whatever the service does to it, and opens again at once."""
    async def talk(sock):
        return said(await loop.sock_recv(sock, 4096))
    await reopening(loop, cfg, src, stats, talk)


async def trickler(loop, cfg, src, stats, first, rest):
    """Sends `first` at once, then `rest` a byte a second, each connection busy with its request from
    the start; opens again as soon as the service ends it."""
    async def talk(sock):
        if first:
            await loop.sock_sendall(sock, first)
        for i in range(len(rest)):
            # What the service said, asked without waiting.
            try:
                return said(sock.recv(4096))
            except (BlockingIOError, InterruptedError):
                pass
            # One byte into an empty send buffer: never more than the socket takes at once.
            sock.send(rest[i:i + 1])
            await asyncio.sleep(1.0)
        return "sent_whole"
    await reopening(loop, cfg, src, stats, talk)


async def caller(loop, cfg, src, stats, idle, ahead=False):
    """A phone's small calls: each read whole, then `idle` s on the kept-alive connection before
    the next; opened again when it ends. `ahead`: the next call's first byte goes as soon as the
    answer is read and the rest `idle` s later, so that the connection is never without a call."""
    port = cfg["port"]
    request = get_request(port, [NO_PAGE])
    # Phones do not call in step: each begins somewhere in its first pause.
    await asyncio.sleep(random.uniform(0.0, idle))
    while True:
        try:
            sock = await connect(loop, src, port, PACED_RCVBUF)
        except OSError:
            stats.add("connect_failed")
            await asyncio.sleep(0.05)
            continue
        stats.add("opened")
        left = b""
        sent = 0
        try:
            while True:
                await loop.sock_sendall(sock, request[sent:])
                a = Answer(keep_body=False)
                try:
                    left = await asyncio.wait_for(read_answers(loop, sock, [a], left),
                                                  CALL_TIMEOUT)
                except asyncio.TimeoutError:
                    stats.add("no_answer_10s")
                    break
                if a.error is not None:
                    stats.add("answers_bad")
                    break
                stats.add("answers_whole")
                if a.status != 404:
                    stats.add("http%d" % a.status)
                if a.close:
                    break
                if ahead:
                    await loop.sock_sendall(sock, request[:1])
                    sent = 1
                await asyncio.sleep(idle)
                if not tcp_alive(sock):
                    # A call under way may have been refused before the connection ended.
                    stats.add(("http503" if refused(sock) else "ended_calling") if ahead else "ended_idle")
                    break
        except ConnectionResetError:
            stats.add("reset")
        except (ConnectionError, OSError):
            stats.add("cut")
        finally:
            sock.close()


async def later(seconds, start):
    """start() once `seconds` have passed: a coroutine made only then is never left unawaited."""
    await asyncio.sleep(seconds)
    await start()


def slow_head(cfg):
    """A GET of the picture whose head is long enough that a byte a second never ends it in a row's time."""
    return ("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUser-Agent: measure-service\r\nX-Pad: %s\r\n\r\n"
            % (cfg["picture"], cfg["port"], "p" * 600)).encode()


def slow_body(cfg, size=1000):
    """A whole POST head, and the body of `size` bytes it announces."""
    body = b"x" * size
    head = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: text/xml; charset=utf-8\r\n"
            "SOAPAction: \"%sGetStore\"\r\nContent-Length: %d\r\n\r\n"
            % (SOAP_PATH, cfg["port"], cfg["settings"]["namespace"], len(body))).encode()
    return head, body


def slow10k_address(i):
    return "127.1.%d.%d" % (1 + i // 250, 1 + i % 250)


async def fresh_spawner(loop, cfg, stats, per_second, attackers):
    tasks = set()
    n = 0
    start = time.monotonic()
    while True:
        due = start + n / per_second
        now = time.monotonic()
        if due > now:
            await asyncio.sleep(due - now)
        t = asyncio.ensure_future(non_reader(loop, cfg, attackers[n % len(attackers)], stats, 5.0, again=False))
        tasks.add(t)
        t.add_done_callback(tasks.discard)
        n += 1


async def bursting_client(loop, cfg, src, stats, body):
    port = cfg["port"]
    head = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: text/xml; charset=utf-8\r\n"
            "Content-Length: %d\r\n\r\n" % (SOAP_PATH, port, len(body))).encode()
    t0 = time.monotonic()
    try:
        sock = await connect(loop, src, port)
    except OSError:
        stats.add("connect_failed")
        return
    try:
        await loop.sock_sendall(sock, head)
        await loop.sock_sendall(sock, body)
        stats.add("sent_whole")
        stats["send_max_s"] = max(stats.get("send_max_s", 0.0), time.monotonic() - t0)
    except OSError as e:
        stats.add("send_cut_" + (errno_name(e)))
    finally:
        sock.close()


def errno_name(e):
    import errno
    return errno.errorcode.get(e.errno, type(e).__name__) if e.errno else type(e).__name__


async def data_caller(loop, cfg, src, stats, queue):
    st, port = cfg["settings"], cfg["port"]
    pad = "x" * 3800000
    data = json.dumps({"pad": pad}, separators=(",", ":"))
    while queue:
        queue.pop()
        req = soap_request(st, port, "GetStore", data=data, token=cfg["token"], device="MEASURE-DATA")
        try:
            sock = await connect(loop, src, port)
        except OSError:
            stats.add("connect_failed")
            continue
        try:
            await loop.sock_sendall(sock, req)
            a = Answer()
            await asyncio.wait_for(read_answers(loop, sock, [a]), 60)
            _, code = result_of(bytes(a.body))
            stats.add("http%d_code%s" % (a.status, code))
        except (OSError, ConnectionError):
            stats.add("cut")
        except asyncio.TimeoutError:
            stats.add("no_answer_60s")
        finally:
            sock.close()


async def cpu_client(loop, cfg, stats):
    st, port = cfg["settings"], cfg["port"]
    cached = [None, None]
    sock, left = None, b""
    while True:
        second = int(time.time())
        if cached[0] != second:
            cached[:] = [second, soap_request(st, port, "GetStore", token=cfg["token"], device="MEASURE-CPU")]
        try:
            if sock is None:
                sock, left = await connect(loop, "127.0.0.1", port), b""
                stats.add("opened")
            await loop.sock_sendall(sock, cached[1])
            a = Answer()
            left = await read_answers(loop, sock, [a], left)
            stats.add("requests")
            if a.status != 200:
                stats.add("not_200")
            if a.close:
                sock.close()
                sock = None
        except (OSError, ConnectionError):
            stats.add("cut")
            if sock is not None:
                sock.close()
            sock = None


def attack_tasks(loop, cfg, stats):
    """The coroutines of this process's share of the attack, and whether the attack ends itself."""
    name, attackers = cfg["name"], cfg["attackers"]
    index, procs = cfg["proc"], cfg["procs"]
    mine = lambda n: [i for i in range(n) if i % procs == index]
    src = lambda i: attackers[i % len(attackers)]
    picture = [cfg["picture"]]
    if name == "readers4k":
        return [reader_loop(loop, cfg, src(i), stats, picture, 2048, 4096, PACED_RCVBUF) for i in mine(300)], False
    if name == "squeeze":
        return [reader_loop(loop, cfg, src(i), stats, picture, 60 * 1024, 6 * 1024, PACED_RCVBUF)
                for i in mine(100)], False
    if name in ("fast60", "fast60own"):
        return [reader_loop(loop, cfg, src(i), stats, picture, 70 * 1024, 7 * 1024, PACED_RCVBUF)
                for i in mine(60)], False
    if name == "nonreaders":
        return [non_reader(loop, cfg, src(i), stats, 3.0) for i in mine(300)], False
    if name.startswith("fresh"):
        return [fresh_spawner(loop, cfg, stats, int(name[5:]) / procs, attackers)], False
    if name.startswith("hold"):
        return [non_reader(loop, cfg, src(i), stats, 1e9) for i in mine(int(name[4:]))], False
    if name == "burst4m":
        body = b"x" * (4 * 1024 * 1024)
        return [bursting_client(loop, cfg, src(i), stats, body) for i in mine(300)], True
    if name == "data38":
        queue = list(range(len(mine(120))))
        return [data_caller(loop, cfg, src(i), stats, queue) for i in mine(40)], True
    if name == "slowreaders":
        with open(cfg["refs"], "rb") as f:
            refs = json.loads(f.read().decode())
        refs = {p: bytes.fromhex(h) for p, h in refs.items()}
        paths = sorted(refs)
        tasks = []
        for i in mine(20):
            rate = 5000.0 * (300000.0 / 5000.0) ** (i / 19.0)
            depth = (1, 2, 1, 3)[i % 4]
            pause = (2.0, 1.5) if i % 3 == 0 else None
            order = paths[i % len(paths):] + paths[:i % len(paths)]
            tasks.append(reader_loop(loop, cfg, src(i), stats, order, rate, max(1024, int(rate / 10)),
                                     PACED_RCVBUF, depth, pause, refs))
        return tasks, False
    if name.startswith("cpu"):
        return [cpu_client(loop, cfg, stats) for _ in mine(int(name[3:]))], False
    if name == "idle1400":
        return [idle_conn(loop, cfg, "127.0.0.1", stats) for _ in mine(1400)], False
    if name == "churn":
        return [non_reader(loop, cfg, src(i), stats, 3.0, depth=4) for i in mine(300)], False
    if name == "slow10k":
        return [reader_loop(loop, cfg, slow10k_address(i), stats, picture, 1024 / 3.0, 1024, 4096)
                for i in mine(10000)], False
    if name == "fdbound":
        return [idle_conn(loop, cfg, "127.0.0.%d" % (2 + i // 1000), stats) for i in mine(20000)], False
    if name == "heads1400":
        return [trickler(loop, cfg, "127.0.0.1", stats, b"", slow_head(cfg)) for _ in mine(1400)], False
    if name == "bodies1400":
        head, body = slow_body(cfg)
        return [trickler(loop, cfg, "127.0.0.1", stats, head, body) for _ in mine(1400)], False
    if name == "unread1400":
        return [non_reader(loop, cfg, "127.0.0.1", stats, 1e9, peek=True) for _ in mine(1400)], False
    if name == "unread1400w4k":
        return [non_reader(loop, cfg, "127.0.0.1", stats, 1e9, peek=True, rcvbuf=4096)
                for _ in mine(1400)], False
    if name == "calls1400":
        return [caller(loop, cfg, "127.0.0.1", stats, 1.0) for _ in mine(1400)], False
    if name == "calls16k":
        return [caller(loop, cfg, "127.0.0.%d" % (2 + i // SLOWHEADS16K_PER_ADDRESS), stats, 3.0)
                for i in mine(20 * SLOWHEADS16K_PER_ADDRESS)], False
    if name == "readers1400":
        return [reader_loop(loop, cfg, "127.0.0.1", stats, picture, 1024, 1024, PACED_RCVBUF)
                for _ in mine(1400)], False
    if name == "slowheads16k":
        return [trickler(loop, cfg, "127.0.0.%d" % (2 + i // SLOWHEADS16K_PER_ADDRESS), stats, b"", slow_head(cfg))
                for i in mine(20 * SLOWHEADS16K_PER_ADDRESS)], False
    if name == "slowbodies15k":
        # One body shared by all: a copy each would be 15 GB.
        head, body = slow_body(cfg, 1000000)
        return [trickler(loop, cfg, "127.0.0.%d" % (2 + i % 249), stats, head, body) for i in mine(15000)], False
    if name == "nextcalls16k":
        return [caller(loop, cfg, "127.0.0.%d" % (2 + i // SLOWHEADS16K_PER_ADDRESS), stats, NEXT_CALL_REST_S,
                       ahead=True) for i in mine(20 * SLOWHEADS16K_PER_ADDRESS)], False
    if name == "shop15k":
        busy = [caller(loop, cfg, "127.0.0.%d" % (2 + i // SHOP15K_PER_ADDRESS), stats, NEXT_CALL_REST_S,
                       ahead=True) for i in mine(20 * SHOP15K_PER_ADDRESS)]
        # 300 over the 229 addresses 127.0.0.22-127.0.0.250: one or two each.
        newcomers = [caller(loop, cfg, "127.0.0.%d" % (22 + i % 229), stats, 3.0) for i in mine(300)]
        own = [caller(loop, cfg, "127.0.0.1", stats, 3.0) for _ in mine(12)]
        return busy + newcomers + own, False
    if name == "fair80":
        return [reader_loop(loop, cfg, "127.0.0.%d" % (2 + i), stats, picture, FAIR_RATE, 1024, PACED_RCVBUF)
                for i in mine(80)], False
    if name == "fifteens3k":
        first = [caller(loop, cfg, "127.0.0.%d" % (2 + i // FIFTEENS3K_PER_ADDRESS), stats, 3.0)
                 for i in mine(20 * FIFTEENS3K_PER_ADDRESS)]
        late = [later(FIFTEENS3K_LATE_AFTER_S,
                      lambda a="127.0.0.%d" % (22 + i % FIFTEENS3K_LATE_ADDRESSES): caller(loop, cfg, a, stats, 3.0))
                for i in mine(FIFTEENS3K_LATE)]
        return first + late, False
    if name == "upload60k":
        return [], False   # the canary's process uploads: no attacker
    raise SystemExit("unknown attack " + name)


async def stdin_lines(loop):
    """Lines the orchestrator writes, as they come."""
    queue = asyncio.Queue()
    fd = sys.stdin.fileno()
    buf = bytearray()

    def readable():
        data = os.read(fd, 4096)
        if not data:
            loop.remove_reader(fd)
            queue.put_nowait("stop")
            return
        buf.extend(data)
        while b"\n" in buf:
            line, _, rest = bytes(buf).partition(b"\n")
            buf[:] = rest
            queue.put_nowait(line.decode().strip())

    loop.add_reader(fd, readable)
    return queue


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


async def attack_main(cfg):
    loop = asyncio.get_running_loop()
    commands = await stdin_lines(loop)
    stats = Stats()
    say("ready")
    while await commands.get() != "go":
        pass
    coros, ends = attack_tasks(loop, cfg, stats)
    tasks = [asyncio.ensure_future(c) for c in coros]
    stop = asyncio.ensure_future(commands.get())
    if ends:
        done_all = asyncio.ensure_future(asyncio.wait(tasks))
        await asyncio.wait([stop, done_all], timeout=cfg["cap"], return_when=asyncio.FIRST_COMPLETED)
        say("done")
        if not stop.done():
            await stop
    else:
        await stop
    for t in tasks:
        t.cancel()
    if tasks:   # upload60k's has none
        await asyncio.wait(tasks, timeout=5)
    with open(cfg["result"], "w") as f:
        json.dump(stats, f)
    end_child()


def end_child():
    """Ends the process once its figures are written. Before Python 3.12, asyncio.wait_for can
    swallow a cancellation that comes as its call completes; the task then runs on, and the loop's
    teardown would wait on it until the orchestrator kills the process and its figures are lost."""
    sys.stdout.flush()
    os._exit(0)


async def canary_call(loop, port, conn, request, timeout):
    """One call on the kept-alive connection conn[0] (a new one when there is none). A connection
    that ends before the answer is a failed call: the canary calls every 250 ms (3 s at most),
    within the service's idle time, so an end is the service's doing. Returns (ok, seconds,
    why)."""
    t0 = time.monotonic()
    deadline = t0 + timeout
    try:
        if conn[0] is None:
            conn[0] = await asyncio.wait_for(connect(loop, "127.0.0.1", port), max(0.001, deadline - time.monotonic()))
            conn[1] = b""
            conn[2] += 1
        await loop.sock_sendall(conn[0], request)
        a = Answer()
        conn[1] = await asyncio.wait_for(read_answers(loop, conn[0], [a], conn[1]),
                                         max(0.001, deadline - time.monotonic()))
    except asyncio.TimeoutError:
        drop(conn)
        return False, time.monotonic() - t0, "timeout"
    except (OSError, ConnectionError):
        drop(conn)
        return False, time.monotonic() - t0, "cut"
    seconds = time.monotonic() - t0
    if a.close:
        drop(conn)
    if a.status != 200:
        return False, seconds, "http%d" % a.status
    _, code = result_of(bytes(a.body))
    if code != 200:
        return False, seconds, "code%s" % code
    return True, seconds, ""


def drop(conn):
    if conn[0] is not None:
        conn[0].close()
    conn[0] = None


async def canary_getstore(loop, cfg, phase, out, busy):
    conn = [None, b"", 0]
    while busy["running"]:
        t0 = time.monotonic()
        req = soap_request(cfg["settings"], cfg["port"], "GetStore", token=cfg["token"], device="MEASURE-CANARY")
        tag = busy["getstore"] = phase[0]
        ok, seconds, why = await canary_call(loop, cfg["port"], conn, req, CALL_TIMEOUT)
        busy["getstore"] = None
        if cfg.get("fresh_getstore"):
            drop(conn)
        out["getstore"].append([tag, ok, seconds, why])
        out["reconnects"] = conn[2]
        await asyncio.sleep(max(0.0, t0 + cfg["canary_period"] - time.monotonic()))


async def canary_login(loop, cfg, phase, out, busy):
    while busy["running"]:
        t0 = time.monotonic()
        conn = [None, b"", 0]
        req = soap_request(cfg["settings"], cfg["port"], "VerifyAccount", data=login_data(cfg["settings"]),
                           device="MEASURE-CANARY")
        tag = busy["login"] = phase[0]
        ok, seconds, why = await canary_call(loop, cfg["port"], conn, req, CALL_TIMEOUT)
        busy["login"] = None
        drop(conn)
        out["login"].append([tag, ok, seconds, why])
        await asyncio.sleep(max(0.0, t0 + 2.0 - time.monotonic()))


async def honest_reader(loop, cfg, out):
    """One 1 MiB picture at 20 KB/s in 2 KiB steps, as a phone on a poor line reads it."""
    with open(cfg["picture_file"], "rb") as f:
        ref = f.read()
    t0 = time.monotonic()
    a = Answer()
    why = ""
    try:
        sock = await connect(loop, "127.0.0.1", cfg["port"], PACED_RCVBUF)
        try:
            await loop.sock_sendall(sock, get_request(cfg["port"], [cfg["picture"]]))
            await asyncio.wait_for(read_answers(loop, sock, [a], b"", 20000, 2048), 120)
        finally:
            sock.close()
    except asyncio.TimeoutError:
        why = "timeout"
    except (OSError, ConnectionError):
        why = "cut"
    out["honest"] = {"whole": a.done and a.error is None and a.status == 200, "bytes": len(a.body),
                     "seconds": time.monotonic() - t0, "equal": bytes(a.body) == ref, "why": why}
    say("honest-done")


async def paced_upload(loop, port, request):
    """One upload at UPLOAD_RATE, its time counted from its first byte. An answer, or an end, before
    the request is whole is a failure: the service gave up on it."""
    sent = 0
    a = Answer()
    why = ""
    try:
        sock = await connect(loop, "127.0.0.1", port)
    except OSError:
        return {"ok": False, "seconds": 0.0, "sent": 0, "why": "connect failed"}
    try:
        t0 = time.monotonic()
        early = b""
        while sent < len(request):
            try:
                early = sock.recv(65536)
                why = "ended" if not early else "answered"
                break
            except (BlockingIOError, InterruptedError):
                pass
            due = t0 + sent / UPLOAD_RATE
            if due > time.monotonic():
                await asyncio.sleep(due - time.monotonic())
            await loop.sock_sendall(sock, request[sent:sent + UPLOAD_STEP])
            sent += len(request[sent:sent + UPLOAD_STEP])
        if why == "answered":
            a.feed(early)
            why = "http%s before whole" % a.status if a.status else "answered before whole"
        elif not why:
            await asyncio.wait_for(read_answers(loop, sock, [a]), CALL_TIMEOUT)
    except asyncio.TimeoutError:
        why = "timeout"
    except ConnectionResetError:
        why = "reset"
    except (OSError, ConnectionError):
        why = "cut"
    finally:
        sock.close()
    seconds = time.monotonic() - t0
    if not why:
        _, code = result_of(bytes(a.body))
        why = "" if a.status == 200 and code == 200 else "http%s code%s" % (a.status, code)
    return {"ok": not why, "seconds": seconds, "sent": sent, "why": why}


async def slow_uploads(loop, cfg, out):
    """The 1 MiB JPEG uploaded from 127.0.0.1 at UPLOAD_RATE, as a phone on a slow line sends it, one
    upload after another while a whole one at that pace fits in the row's time."""
    end = time.monotonic() + cfg["upload_seconds"]
    stream = "<imgstream>%s</imgstream>\n" % base64.b64encode(test_jpeg()).decode()
    out["uploads"] = []
    while True:
        # Made afresh each time: the signed time must stay within the service's window.
        req = soap_request(cfg["settings"], cfg["port"], "UploadImage", token=cfg["token"],
                           device="MEASURE-UPLOAD", extra_children=stream)
        if time.monotonic() + len(req) / UPLOAD_RATE > end:
            break
        out["uploads"].append(await paced_upload(loop, cfg["port"], req))
    say("uploads-done")


async def canary_main(cfg):
    loop = asyncio.get_running_loop()
    commands = await stdin_lines(loop)
    phase = ["quiet"]
    out = {"getstore": [], "login": [], "reconnects": 0}
    busy = {"getstore": None, "login": None, "running": True}
    tasks = [asyncio.ensure_future(canary_getstore(loop, cfg, phase, out, busy)),
             asyncio.ensure_future(canary_login(loop, cfg, phase, out, busy))]
    say("ready")
    honest = None
    while True:
        line = await commands.get()
        if line == "placing":
            phase[0] = "placing"
        elif line == "attack":
            phase[0] = "attack"
            if cfg.get("honest"):
                honest = asyncio.ensure_future(honest_reader(loop, cfg, out))
            elif cfg.get("upload_seconds"):
                honest = asyncio.ensure_future(slow_uploads(loop, cfg, out))
        elif line == "stop":
            break
    # Calls under way finish (each within its own time limit): they were made during the attack.
    phase[0] = "after"
    waited = time.monotonic()
    while (any(busy[k] is not None and busy[k] != "after" for k in ("getstore", "login"))
           and time.monotonic() - waited < CALL_TIMEOUT + 1):
        await asyncio.sleep(0.05)
    busy["running"] = False   # a loop whose cancellation was swallowed still ends
    for t in tasks + ([honest] if honest else []):
        t.cancel()
    await asyncio.wait(tasks, timeout=5)
    out["getstore"] = [r for r in out["getstore"] if r[0] not in ("placing", "after")]
    out["login"] = [r for r in out["login"] if r[0] not in ("placing", "after")]
    with open(cfg["result"], "w") as f:
        json.dump(out, f)
    end_child()


def child_main(argv):
    role, cfg_file = argv[0], argv[1]
    with open(cfg_file) as f:
        cfg = json.load(f)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    asyncio.run(attack_main(cfg) if role == "attack" else canary_main(cfg))


# ---------------------------------------------------------------------------------------------
# The orchestrator.

def raise_fd_limit(want=65536):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < want:
        try:
            # Root may lift the hard limit too; fdbound's 20,000 clients need more than many shells give.
            resource.setrlimit(resource.RLIMIT_NOFILE, (soft, want))
            hard = want
        except (OSError, ValueError):
            pass
    target = want if hard == resource.RLIM_INFINITY else min(want, hard)
    if soft < target:
        resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0]


def rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])   # utime, stime


def sync_exchange(port, request, timeout=30):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(request)
        a = Answer()
        data = b""
        while not a.done:
            data = a.feed(data) if data else b""
            if a.done:
                break
            data = s.recv(262144)
            if not data:
                raise ConnectionError("the service ended the connection before its answer was whole")
        return a


def test_jpeg():
    """1 MiB that starts as a JPEG does, of bytes that do not compress (the same every run)."""
    body = random.Random(20141105).randbytes(PICTURE_BYTES - 22)
    return b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + body + b"\xff\xd9"


# What a signal must end or remove: services and clients under way, temporary folders.
LIVE = {"services": [], "children": [], "dirs": []}


class Stopped(BaseException):
    """Raised by the handler of SIGTERM, SIGINT and SIGHUP; a BaseException so that a run's own
    `except Exception` does not take it for a failed run."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def on_signal(signum, frame):
    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, signal.SIG_IGN)   # the cleanup under way must not be cut by a second one
    raise Stopped(signum)


def end_all_live():
    for c in list(LIVE["children"]):
        if c.proc.poll() is None:
            c.proc.kill()
            c.proc.wait()
        LIVE["children"].remove(c)
    for svc in list(LIVE["services"]):
        svc.stop()
    for d in list(LIVE["dirs"]):
        shutil.rmtree(d, ignore_errors=True)
        LIVE["dirs"].remove(d)


class signals_held:
    """Holds the stopping signals back while a process starts and is written down, so none is
    started that the cleanup would not know of."""
    SIGNALS = {signal.SIGTERM, signal.SIGINT, signal.SIGHUP}

    def __enter__(self):
        self.before = signal.pthread_sigmask(signal.SIG_BLOCK, self.SIGNALS)

    def __exit__(self, *exc):
        signal.pthread_sigmask(signal.SIG_SETMASK, self.before)
        return False


def unblock_in_child():
    # The mask is inherited across exec: a service started with SIGTERM held would never stop.
    signal.pthread_sigmask(signal.SIG_UNBLOCK, signals_held.SIGNALS)


def make_workdir():
    with signals_held():
        d = tempfile.mkdtemp(prefix="measure-service-")
        LIVE["dirs"].append(d)
    return d


def remove_workdir(d):
    shutil.rmtree(d, ignore_errors=True)
    if d in LIVE["dirs"]:
        LIVE["dirs"].remove(d)


class Service:
    def __init__(self, binary, config, workdir, max_fds=None):
        self.binary, self.dir = binary, workdir
        self.log_path = os.path.join(workdir, "service.log")
        env = {k: v for k, v in os.environ.items() if not k.startswith("PLUMET_")}
        self.log = open(self.log_path, "wb")
        def limit():
            unblock_in_child()
            if max_fds:
                # Hard as well as soft: a service that lifts its own soft limit would escape the bound.
                resource.setrlimit(resource.RLIMIT_NOFILE, (max_fds, max_fds))
        with signals_held():
            self.proc = subprocess.Popen([binary, "--home", os.path.join(workdir, "home"), "--port", "0",
                                          "--config", config], stdout=self.log, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, env=env, preexec_fn=limit)
            LIVE["services"].append(self)
        self.pid = self.proc.pid
        self.port = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open(self.log_path, "rb") as f:
                m = re.search(rb"plumet-service ready: port (\d+)", f.read())
            if m:
                self.port = int(m.group(1))
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("%s did not say it was ready; its output:\n%s" % (binary, self.tail()))

    def tail(self):
        with open(self.log_path, "rb") as f:
            return f.read()[-2000:].decode("utf-8", "replace")

    def stop(self):
        said = ""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                said = "killed after 20 s"
        # Only now: a signal that comes while it stops still finds it in LIVE.
        if self in LIVE["services"]:
            LIVE["services"].remove(self)
        self.log.close()
        return said or ("" if self.proc.returncode == 0 else "exit %s" % self.proc.returncode)

    def cannot_accept_lines(self):
        with open(self.log_path, "rb") as f:
            return sum(1 for line in f if b"cannot accept" in line)

    def cut_lines(self):
        """Lines of the log about ending or refusing connections (the engine's own words vary)."""
        pattern = re.compile(r"(?i)(connection|client|reader|slow).*\b(cut|end|ended|close|closed|drop|dropped|"
                             r"shed|evict|evicted|refus|too slow)")
        with open(self.log_path, "rb") as f:
            return sum(1 for line in f if pattern.search(line.decode("utf-8", "replace")))


class Child:
    def __init__(self, role, cfg, workdir, tag):
        self.tag = tag
        self.cfg_path = os.path.join(workdir, tag + ".json")
        cfg["result"] = os.path.join(workdir, tag + ".result.json")
        self.result_path = cfg["result"]
        with open(self.cfg_path, "w") as f:
            json.dump(cfg, f)
        self.err_path = os.path.join(workdir, tag + ".stderr")
        self.err = open(self.err_path, "wb")
        with signals_held():
            self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--child", role, self.cfg_path],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err,
                                         preexec_fn=unblock_in_child)
            LIVE["children"].append(self)
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.buf = b""
        self.lines = []

    def send(self, line):
        try:
            self.proc.stdin.write((line + "\n").encode())
            self.proc.stdin.flush()
        except BrokenPipeError:
            pass

    def poll_lines(self):
        try:
            data = self.proc.stdout.read()
        except (BlockingIOError, ValueError):
            data = None
        if data:
            self.buf += data
            while b"\n" in self.buf:
                line, self.buf = self.buf.split(b"\n", 1)
                self.lines.append(line.decode().strip())
        return self.lines

    def finish(self, timeout=CALL_TIMEOUT + 15):
        how = None
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            how = "still running %.0f s after it was told to stop, killed" % timeout
        if self in LIVE["children"]:
            LIVE["children"].remove(self)
        self.err.close()
        try:
            with open(self.result_path) as f:
                return json.load(f)
        except (OSError, ValueError):
            with open(self.err_path, "rb") as f:
                raise RuntimeError("a client process (%s) wrote no figures: %s\n" % (
                    self.tag, how or "exit %s" % self.proc.returncode) + f.read()[-3000:].decode("utf-8", "replace"))


def port_queues(port):
    """(sockets in FIN-WAIT-1, sum of send queues in bytes) of the sockets whose local port is
    `port`. The listening socket is left out: its tx_queue field is its backlog, not bytes."""
    fin_wait1 = queued = 0
    want = ":%04X" % port
    try:
        with open("/proc/net/tcp") as f:
            next(f)
            for line in f:
                fields = line.split(None, 5)
                if not fields[1].endswith(want) or fields[3] == "0A":
                    continue
                if fields[3] == "04":
                    fin_wait1 += 1
                queued += int(fields[4].split(":", 1)[0], 16)
    except OSError:
        return None
    return fin_wait1, queued


class Monitor:
    """Samples the service's VmRSS every 100 ms while waiting, and its port's kernel queues every
    second once queues_on() was called."""

    def __init__(self, pid):
        self.pid = pid
        self.peak = 0
        self.last = rss_kib(pid) or 0
        self.port = None
        self.next_queues = 0.0
        self.fin_wait1_peak = self.queued_peak = None

    def queues_on(self, port):
        self.port, self.fin_wait1_peak, self.queued_peak = port, 0, 0
        self.next_queues = 0.0

    def wait(self, seconds, until=None):
        end = time.monotonic() + seconds
        while True:
            r = rss_kib(self.pid)
            if r is not None:
                self.last = r
                self.peak = max(self.peak, r)
            if self.port is not None and time.monotonic() >= self.next_queues:
                self.next_queues = time.monotonic() + 1.0
                q = port_queues(self.port)
                if q is not None:
                    self.fin_wait1_peak = max(self.fin_wait1_peak, q[0])
                    self.queued_peak = max(self.queued_peak, q[1])
            if until is not None and until():
                return True
            left = end - time.monotonic()
            if left <= 0:
                return False
            time.sleep(min(0.1, left))


def wait_lines(children, word, monitor, timeout):
    return monitor.wait(timeout, lambda: all(word in c.poll_lines() for c in children))


def setup(svc, st, workdir, want_refs):
    port = svc.port
    a = sync_exchange(port, soap_request(st, port, "VerifyAccount", data=login_data(st)))
    j, code = result_of(bytes(a.body))
    if code != 200:
        raise RuntimeError("the demo account could not log in: HTTP %s %r" % (a.status, j))
    token = j["data"]["access_token"]
    jpeg = test_jpeg()
    upload = soap_request(st, port, "UploadImage", token=token,
                          extra_children="<imgstream>%s</imgstream>\n" % __import__("base64").b64encode(jpeg).decode())
    a = sync_exchange(port, upload)
    j, code = result_of(bytes(a.body))
    picture = None
    if code == 200:
        picture = "/images/upload/" + j["data"]["filename"]
    else:
        # No store to upload to: the largest picture the web host draws stands in.
        best = 0
        for p in ["/images/ic_launcher.png"] + ["/images/%s/%d.png" % (k, i)
                                                  for k in ("product", "banner", "store", "news") for i in (1, 2, 3)]:
            r = sync_exchange(port, get_request(port, [p]))
            if r.status == 200 and len(r.body) > best:
                best, picture = len(r.body), p
        if picture is None:
            raise RuntimeError("no picture to serve: the upload answered %r" % (j,))
    fast = sync_exchange(port, get_request(port, [picture]))
    if fast.status != 200:
        raise RuntimeError("a fast read of %s answered HTTP %s" % (picture, fast.status))
    picture_file = os.path.join(workdir, "picture.bin")
    with open(picture_file, "wb") as f:
        f.write(bytes(fast.body))
    refs_file = None
    if want_refs:
        refs = {picture: bytes(fast.body).hex()}
        for p in ("/images/product/1.png", "/product/1/%s.html" % store_id(st, port, token)):
            r = sync_exchange(port, get_request(port, [p]))
            if r.status == 200:
                refs[p] = bytes(r.body).hex()
        refs_file = os.path.join(workdir, "refs.json")
        with open(refs_file, "w") as f:
            json.dump(refs, f)
    return {"token": token, "picture": picture, "picture_file": picture_file, "picture_bytes": len(fast.body),
            "uploaded": code == 200, "refs": refs_file}


def store_id(st, port, token):
    a = sync_exchange(port, soap_request(st, port, "GetStore", token=token))
    j, _ = result_of(bytes(a.body))
    try:
        return int(j["data"]["store"][0]["id"])
    except (TypeError, KeyError, IndexError, ValueError):
        return 0


METRICS_WARNED = []


def forget_loopback_metrics():
    """The kernel keeps what it learned of each peer's connections (ip tcp_metrics): after floods on
    loopback it lets a socket take a whole answer that a small window held back before, and the
    attacks no longer fill the service's output. Each run starts from nothing learned of loopback
    (root only); other peers' metrics are the machine's, not the harness's to drop."""
    why = None
    if os.geteuid() != 0:
        why = "not root"
    else:
        try:
            r = subprocess.run(["ip", "tcp_metrics", "flush", "127.0.0.0/8"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, timeout=10, check=False)
            if r.returncode != 0:
                why = "`ip tcp_metrics flush 127.0.0.0/8` exited %d: %s" % (
                    r.returncode, r.stderr.decode("utf-8", "replace").strip() or "(no message)")
        except FileNotFoundError:
            why = "no `ip` command"
        except (OSError, subprocess.SubprocessError) as e:
            why = "`ip tcp_metrics flush 127.0.0.0/8` failed: %s" % e
    if why and not METRICS_WARNED:
        METRICS_WARNED.append(why)
        sys.stderr.write("measure-service: cannot forget loopback's TCP metrics between runs (%s); "
                         "runs after the first may differ\n" % why)


def attackers_of(attack, args):
    if attack in OWN_ADDRESS_ROWS:
        return ["127.0.0.1"]
    if attack in FIXED_ADDRESS_ROWS:
        return []   # their addresses are their own, whatever the flags say
    if args.one_address:
        return ["127.0.0.1"]
    n = 249 if attack == "churn" else args.attackers
    return ["127.0.0.%d" % (2 + i) for i in range(n)]


def run_one(attack, binary, label, rnd, args, st):
    forget_loopback_metrics()
    workdir = make_workdir()
    row = {"attack": attack, "service": label, "round": rnd, "binary": binary}
    svc = None
    children = []
    try:
        svc = Service(binary, signing_config(st, os.path.join(workdir, "settings.json"), SERVICE_SETTINGS.get(attack)),
                      workdir, SERVICE_FDS.get(attack))
        s = setup(svc, st, workdir, attack == "slowreaders")
        honest = attack in HONEST_ROWS
        base = {"port": svc.port, "settings": st, "token": s["token"], "picture": s["picture"],
                "picture_file": s["picture_file"], "refs": s["refs"]}
        period = CANARY_PERIOD.get(attack, CANARY_PERIOD_DEFAULT)
        canary = Child("canary", dict(base, honest=honest, canary_period=period,
                                      fresh_getstore=attack in FRESH_GETSTORE_ROWS,
                                      upload_seconds=upload_length(attack, args.seconds)), workdir, "canary")
        children.append(canary)
        monitor = Monitor(svc.pid)
        if not wait_lines([canary], "ready", monitor, 30):
            raise RuntimeError("the canary did not start")
        monitor.wait(QUIET_SECONDS)
        quiet_rss = monitor.last
        cpu = attack.startswith("cpu")
        procs = max(1, min(int(attack[3:]), (os.cpu_count() or 2) // 2)) if cpu else PROCS.get(attack, 1)
        attackers = attackers_of(attack, args)
        ends = attack in SELF_ENDING_S
        cap = max(args.seconds, 120.0)
        team = [Child("attack", dict(base, name=attack, attackers=attackers, proc=i, procs=procs, cap=cap),
                      workdir, "attack%d" % i) for i in range(procs)]
        children += team
        if not wait_lines(team, "ready", monitor, 30):
            raise RuntimeError("the attackers did not start")
        monitor.peak = 0
        monitor.queues_on(svc.port)
        accept0 = svc.cannot_accept_lines()
        ticks0 = cpu_ticks(svc.pid)
        t0 = time.monotonic()
        for c in team:
            c.send("go")
        if attack in PLACING_S:
            canary.send("placing")
            monitor.wait(PLACING_S[attack])
        canary.send("attack")
        if ends:
            wait_lines(team, "done", monitor, cap + 5)
        elif attack in UPLOAD_SECONDS:
            # The last upload started when a whole one still fitted; a slipped pace or a slow answer
            # may take it a little past.
            monitor.wait(upload_length(attack, args.seconds))
            wait_lines([canary], "uploads-done", monitor, CALL_TIMEOUT + 5)
        else:
            monitor.wait(args.seconds)
            if honest:
                wait_lines([canary], "honest-done", monitor, 130 - (time.monotonic() - t0))
        ticks1 = cpu_ticks(svc.pid)
        accept1 = svc.cannot_accept_lines()
        elapsed = time.monotonic() - t0
        for c in team:
            c.send("stop")
        canary.send("stop")
        end_rss = rss_kib(svc.pid)
        peak = max(monitor.peak, end_rss or 0)
        results = [c.finish() for c in team]
        can = canary.finish()
        children = []
        if attack in AFTER:
            monitor.wait(AFTER[attack])
        settle = SETTLE.get(attack)
        settled = None
        if settle:
            monitor.wait(settle)
            settled = monitor.last
        stats = Stats()
        for r in results:
            for k, v in r.items():
                if k.endswith("_max_s"):
                    stats[k] = max(stats.get(k, 0.0), v)
                else:
                    stats.add(k, v)
        for phase in ("quiet", "attack"):
            for kind in ("getstore", "login"):
                recs = [[r[1], r[2]] for r in can[kind] if r[0] == phase]
                row["%s_%s" % (phase, kind)] = call_stats(recs)
        why = {}
        kept = getstore_name(attack)
        for kind, name in (("getstore", kept), ("login", "fresh")):
            for r in can[kind]:
                if r[0] == "attack" and not r[1]:
                    key = "%s %s" % (name, r[3])
                    why[key] = why.get(key, 0) + 1
        hz = os.sysconf("SC_CLK_TCK")
        row.update(rss_quiet=quiet_rss, rss_peak=peak, rss_end=end_rss, rss_settled=settled,
                   seconds=round(elapsed, 1), canary_reconnects=can.get("reconnects", 0),
                   canary_failures=", ".join("%s:%d" % kv for kv in sorted(why.items())),
                   attackers=" ".join("%s:%s" % (k, round(v, 1) if isinstance(v, float) else v)
                                      for k, v in sorted(stats.items())),
                   cpu_seconds=(ticks1 - ticks0) / hz,
                   refused_503=stats.get("http503", 0), refused_reset=stats.get("reset", 0),
                   refused_connect=stats.get("connect_failed", 0),
                   fin_wait1_peak=monitor.fin_wait1_peak, sendq_peak=monitor.queued_peak,
                   cannot_accept=accept1 - accept0)
        if "honest" in can:
            row["honest"] = can["honest"]
        if "uploads" in can:
            row["uploads"] = can["uploads"]
        if cpu:
            row["requests"] = stats.get("requests", 0)
            row["cpu_us_per_request"] = ((ticks1 - ticks0) / hz * 1e6 / row["requests"]) if row["requests"] else None
        if attack == "slowreaders":
            row["answers_equal"] = stats.get("answers_equal", 0)
            row["answers"] = sum(stats.get(k, 0) for k in ("answers_whole", "answers_cut", "answers_open_at_end"))
        if not s["uploaded"]:
            row["note"] = "no upload; serving %s (%d bytes)" % (s["picture"], s["picture_bytes"])
    except Exception as e:   # one failed run is a row that says so; the others still run
        lines = [l.strip() for l in str(e).splitlines() if l.strip()]
        # The first line says what failed, the last (a child's traceback, a service's output) why.
        row["error"] = (lines[0] + (" ... " + lines[-1] if len(lines) > 1 else "")) if lines else type(e).__name__
    finally:
        for c in children:
            if c.proc.poll() is None:
                c.proc.kill()
                c.proc.wait()
            if c in LIVE["children"]:
                LIVE["children"].remove(c)
        if svc is not None:
            stopped = svc.stop()
            if stopped:
                row["note"] = (row.get("note", "") + " service " + stopped).strip()
            row["cut_log_lines"] = svc.cut_lines()
        remove_workdir(workdir)
    return row


# ---------------------------------------------------------------------------------------------
# Output.

def ms(v):
    return "-" if v is None else "%d" % round(v)


def mb(kib):
    return "-" if kib is None else "%.0f" % (kib / 1024.0)


def succeeded(c):
    """The calls a percentile of c rests on: those that succeeded."""
    return (c or {}).get("n", 0) - (c or {}).get("failed", 0)


def calls(c):
    if not c:
        return "-"
    few = succeeded(c)
    return "%d/%d %s/%s/%s/%s%s" % (c["n"], c["failed"], ms(c["p50"]), ms(c["p90"]),
                                    ms(c.get("p99")), ms(c["max"]),
                                    " (n=%d)" % few if 0 < few < MIN_CALLS else "")


def span(values, form):
    lo, hi = form % min(values), form % max(values)
    return lo if lo == hi else lo + "-" + hi


def uploads_text(ups):
    """The uploads' outcome: how many were whole and in what time, and of those that failed, how
    each failed, when and after how many bytes."""
    whole = [u for u in ups if u["ok"]]
    text = "uploads at %d KB/s whole %d of %d" % (UPLOAD_RATE // 1000, len(whole), len(ups))
    if whole:
        text += " in %s s" % span([u["seconds"] for u in whole], "%.1f")
    for why in sorted({u["why"] for u in ups if not u["ok"]}):
        failed = [u for u in ups if u["why"] == why]
        text += ", %d %s at %s s after %s KB" % (len(failed), why, span([u["seconds"] for u in failed], "%.1f"),
                                                 span([u["sent"] / 1000.0 for u in failed], "%.0f"))
    return text


def extra(row):
    parts = []
    h = row.get("honest")
    if h and h["whole"] and not h["equal"]:
        parts.append("honest reader's bytes DIFFER")
    if "uploads" in row:
        parts.append(uploads_text(row["uploads"]))
    if "answers_equal" in row:
        parts.append("whole and equal %d of %d answers" % (row["answers_equal"], row["answers"]))
    if "requests" in row:
        cpu = row["cpu_us_per_request"]
        parts.append("%d req, %s us/req" % (row["requests"], "-" if cpu is None else "%.0f" % cpu))
    if row.get("canary_failures"):
        parts.append("canary failed: " + row["canary_failures"])
    if row.get("attackers"):
        parts.append("clients: " + row["attackers"])
    if row.get("note"):
        parts.append(row["note"])
    if row.get("error"):
        parts.append("ERROR: " + row["error"])
    return "; ".join(parts)


def honest_cell(r):
    h = r.get("honest")
    if not h:
        return "-"
    if h["whole"]:
        return "whole %.0fs" % h["seconds"]
    return "cut at %d B %.0fs%s" % (h["bytes"], h["seconds"], (" " + h["why"]) if h["why"] else "")


TABLE = [("attack", lambda r: r["attack"]), ("svc", lambda r: r["service"]), ("rnd", lambda r: str(r["round"])),
         ("s", lambda r: "%.0f" % r["seconds"] if "seconds" in r else "-"),
         ("canary fails kept/fresh", lambda r: "-" if "error" in r else
          "%d/%d" % (failures(r, "getstore"), failures(r, "login"))),
         ("quiet GetStore n/fail p50/p90/p99/max", lambda r: calls(r.get("quiet_getstore"))),
         ("GetStore n/fail p50/p90/p99/max ms", lambda r: calls(r.get("attack_getstore"))),
         ("quiet login", lambda r: calls(r.get("quiet_login"))),
         ("login n/fail p50/p90/p99/max ms", lambda r: calls(r.get("attack_login"))),
         ("RSS MB quiet/peak/end/settled", lambda r: "/".join(mb(r.get(k)) for k in
                                                              ("rss_quiet", "rss_peak", "rss_end", "rss_settled"))),
         ("cut log", lambda r: str(r.get("cut_log_lines", "-"))),
         ("CPU s", lambda r: "-" if r.get("cpu_seconds") is None else "%.1f" % r["cpu_seconds"]),
         ("refused 503/rst/conn", lambda r: "-" if "refused_503" not in r else
          "%d/%d/%d" % (r["refused_503"], r["refused_reset"], r["refused_connect"])),
         ("honest", honest_cell),
         ("FIN-WAIT-1 peak", lambda r: "-" if r.get("fin_wait1_peak") is None else str(r["fin_wait1_peak"])),
         ("sendq MB peak", lambda r: "-" if r.get("sendq_peak") is None else "%.1f" % (r["sendq_peak"] / 1048576.0)),
         ("cannot accept", lambda r: str(r.get("cannot_accept", "-"))),
         ("figures", extra)]



def print_table(rows, out=sys.stdout):
    cells = [[h for h, _ in TABLE]] + [[f(r) for _, f in TABLE] for r in rows]
    widths = [max(len(c[i]) for c in cells) for i in range(len(TABLE))]
    for n, c in enumerate(cells):
        out.write("  ".join(v.ljust(w) for v, w in zip(c, widths)).rstrip() + "\n")
        if n == 0:
            out.write("  ".join("-" * w for w in widths) + "\n")
    out.flush()


def write_csv(rows, path):
    fields = ["attack", "service", "round", "binary", "seconds"]
    for phase in ("quiet", "attack"):
        for kind in ("getstore", "login"):
            fields += ["%s_%s_%s" % (phase, kind, k) for k in ("n", "failed", "p50_ms", "p90_ms", "p99_ms", "max_ms")]
    fields += ["rss_quiet_kib", "rss_peak_kib", "rss_end_kib", "rss_settled_kib", "canary_reconnects",
               "canary_failures", "honest_whole", "honest_bytes", "honest_seconds", "honest_equal", "honest_why",
               "uploads_whole", "uploads_failed", "uploads", "answers", "answers_equal", "requests", "cpu_seconds",
               "cpu_us_per_request", "cut_log_lines",
               "refused_503", "refused_reset", "refused_connect", "fin_wait1_peak", "sendq_peak_bytes",
               "cannot_accept", "attackers", "note", "error"]
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(fields)
        for r in rows:
            flat = dict(r)
            for phase in ("quiet", "attack"):
                for kind in ("getstore", "login"):
                    c = r.get("%s_%s" % (phase, kind)) or {}
                    for k in ("n", "failed", "p50", "p90", "p99", "max"):
                        v = c.get(k)
                        flat["%s_%s_%s%s" % (phase, kind, k, "" if k in ("n", "failed") else "_ms")] = (
                            "" if v is None else (round(v, 1) if isinstance(v, float) else v))
            for k in ("quiet", "peak", "end", "settled"):
                flat["rss_%s_kib" % k] = r.get("rss_" + k)
            for k, v in (r.get("honest") or {}).items():
                flat["honest_" + k] = round(v, 2) if isinstance(v, float) else v
            if "uploads" in r:
                flat["uploads_whole"] = sum(1 for u in r["uploads"] if u["ok"])
                flat["uploads_failed"] = len(r["uploads"]) - flat["uploads_whole"]
                flat["uploads"] = uploads_text(r["uploads"])
            if flat.get("cpu_us_per_request") is not None:
                flat["cpu_us_per_request"] = round(flat["cpu_us_per_request"], 1)
            if flat.get("cpu_seconds") is not None:
                flat["cpu_seconds"] = round(flat["cpu_seconds"], 2)
            flat["sendq_peak_bytes"] = r.get("sendq_peak")
            w.writerow(["" if flat.get(k) is None else flat.get(k) for k in fields])


def sysctl(name):
    try:
        with open("/proc/sys/" + name) as f:
            return "/".join(f.read().split())
    except OSError:
        return "?"


# ---------------------------------------------------------------------------------------------
# Comparison.

def judged(a, b, least, part):
    """'worse' when b is past a by more than the margin (least, or part of the smaller figure),
    'better' when a is past b so, else ''."""
    if a is None or b is None:
        return ""
    if b - a > max(least, part * a):
        return "worse"
    if a - b > max(least, part * b):
        return "better"
    return ""


def failures(row, kind):
    """Failed calls of the canary's during the attack: "getstore" on its kept-alive connection (a
    fresh one each in FRESH_GETSTORE_ROWS), "login" on a fresh one each."""
    return (row.get("attack_" + kind) or {}).get("failed", 0)


def getstore_name(attack):
    """What the canary's GetStore is in a row: on a fresh connection each, or kept alive."""
    return "fresh GetStore" if attack in FRESH_GETSTORE_ROWS else "kept-alive"


def made(row, kind):
    return (row.get("attack_" + kind) or {}).get("n", 0)


def share(failed, n):
    """Failures as a share of the calls made: a binary that refuses sooner makes more calls in the
    same time, so its count would be larger for the same refusals. None when none was made."""
    return failed / float(n) if n else None


def share_text(failed, n):
    return "%d of %d (%s)" % (failed, n, "-" if not n else "%.0f%%" % (100.0 * failed / n))


def compare(a, b):
    """B's verdict against A for one attack and round, and the figures it weighed as
    (name, A's, B's, judgement). A failed call weighs before any time: the percentiles are of the
    calls that succeeded, and when one binary failed more of them its times rest on other calls."""
    if "error" in a or "error" in b:
        return "no verdict (a run failed)", []
    figures = []
    fails_level = True
    kept = "fresh GetStore" if a["attack"] in FRESH_GETSTORE_ROWS else "kept-alive canary"
    for kind, name in (("getstore", kept + " failed, share of calls"),
                       ("login", "fresh canary failed, share of calls")):
        fa, fb, na, nb = failures(a, kind), failures(b, kind), made(a, kind), made(b, kind)
        j = judged(share(fa, na), share(fb, nb), 0, MARGIN_FAILS_PART)
        fails_level = fails_level and not j
        figures.append((name, share_text(fa, na), share_text(fb, nb), j))
    for kind, name in (("getstore", "GetStore"), ("login", "login")):
        ca, cb = a.get("attack_" + kind) or {}, b.get("attack_" + kind) or {}
        few = min(succeeded(ca), succeeded(cb))
        for p in ("p50", "p99"):
            va, vb = ca.get(p), cb.get(p)
            if few < MIN_CALLS:
                j = "not weighed: n=%d" % few
            elif not fails_level:
                j = "not weighed: failures differ"
            else:
                j = judged(va, vb, MARGIN_MS, MARGIN_MS_PART)
            figures.append(("%s %s ms" % (name, p), ms(va), ms(vb), j))
    ua, ub = a.get("uploads"), b.get("uploads")
    if ua is not None and ub is not None:
        fa, fb = [sum(1 for u in x if not u["ok"]) for x in (ua, ub)]
        figures.append(("uploads failed, share of uploads", share_text(fa, len(ua)), share_text(fb, len(ub)),
                        judged(share(fa, len(ua)), share(fb, len(ub)), 0, MARGIN_FAILS_PART)))
    ha, hb = a.get("honest"), b.get("honest")
    if ha and hb:
        wa, wb = ha["whole"], hb["whole"]
        figures.append(("honest", "whole" if wa else "cut", "whole" if wb else "cut",
                        "worse" if wa and not wb else "better" if wb and not wa else ""))
    for k, name in (("rss_peak", "RSS peak MB"), ("rss_settled", "RSS settled MB")):
        if a.get(k) is not None or b.get(k) is not None:
            figures.append((name, mb(a.get(k)), mb(b.get(k)),
                            judged(a.get(k), b.get(k), MARGIN_RSS_KIB, MARGIN_RSS_PART)))
    qa, qb = a.get("sendq_peak"), b.get("sendq_peak")
    figures.append(("sendq peak MB", "-" if qa is None else "%.1f" % (qa / 1048576.0),
                    "-" if qb is None else "%.1f" % (qb / 1048576.0), judged(qa, qb, MARGIN_QUEUE_BYTES, 0.0)))
    marks = [f[3] for f in figures]
    verdict = "worse" if "worse" in marks else "better" if "better" in marks else "level"
    return verdict, figures


def over_rounds(verdicts):
    """One verdict from the rounds' own: worse or better only when AGREEING_ROUNDS or more rounds gave
    one and all agree, since one round's figures move with the machine's load; a failed run's round
    counts for nothing."""
    counted = [v for v in verdicts if v in ("worse", "better", "level")]
    if not counted:
        return "no verdict (runs failed)"
    if len(counted) < AGREEING_ROUNDS:
        return "level (fewer than %d rounds)" % AGREEING_ROUNDS
    if len(set(counted)) == 1:
        return counted[0]
    return "level (noisy)"


def print_comparisons(rows, labels, against_last=False, out=sys.stdout):
    if len(labels) < 2:
        return
    # (A, B): B is judged against A.
    if against_last:
        pairs = [(label, labels[-1]) for label in labels[:-1]]
        out.write("\n%s against each (figures other -> %s; (worse)/(better) past the margin):\n"
                  % (labels[-1], labels[-1]))
    else:
        pairs = [(labels[0], label) for label in labels[1:]]
        out.write("\nEach against %s (figures %s -> other; (worse)/(better) past the margin):\n"
                  % (labels[0], labels[0]))
    lines = []
    overall = []
    for attack in ATTACKS:
        rounds = {pair: [] for pair in pairs}
        for rnd in sorted({r["round"] for r in rows if r["attack"] == attack}):
            run = {r["service"]: r for r in rows if r["attack"] == attack and r["round"] == rnd}
            for base, label in pairs:
                if base not in run or label not in run:
                    continue
                verdict, figures = compare(run[base], run[label])
                rounds[(base, label)].append(verdict)
                text = ", ".join("%s %s -> %s%s" % (n, fa, fb, " (%s)" % j if j else "")
                                 for n, fa, fb, j in figures)
                lines.append(("%s r%d %s against %s" % (attack, rnd, label, base), verdict, text))
        for (base, label), verdicts in rounds.items():
            if verdicts:
                tally = ", ".join("%s %d" % (v, verdicts.count(v)) for v in ("worse", "better", "level")
                                  if verdicts.count(v))
                failed = len(verdicts) - sum(verdicts.count(v) for v in ("worse", "better", "level"))
                if failed:
                    tally += (", " if tally else "") + "no verdict %d" % failed
                overall.append(("%s %s against %s" % (attack, label, base), over_rounds(verdicts),
                                "rounds: " + tally))
    if not lines:
        out.write("  (no attack ran on both)\n")
    w0 = max(len(l[0]) for l in lines) if lines else 0
    for head, verdict, text in lines:
        out.write("  %s  %-6s  %s\n" % (head.ljust(w0), verdict, text))
    if overall:
        out.write("\nOver all rounds: worse or better only when %d rounds or more gave a verdict "
                  "and all agree;\notherwise level (noisy) when they disagree, level when all "
                  "were level, level (fewer than %d rounds) with fewer:\n"
                  % (AGREEING_ROUNDS, AGREEING_ROUNDS))
        w0 = max(len(l[0]) for l in overall)
        w1 = max(len(l[1]) for l in overall)
        for head, verdict, text in overall:
            out.write("  %s  %s  %s\n" % (head.ljust(w0), verdict.ljust(w1), text))
    out.flush()


# ---------------------------------------------------------------------------------------------
# How long a run takes.

def upload_length(attack, seconds):
    return max(seconds, UPLOAD_SECONDS[attack]) if attack in UPLOAD_SECONDS else None


def attack_seconds(attack, seconds):
    if attack in SELF_ENDING_S:
        length = SELF_ENDING_S[attack]
    elif attack in HONEST_ROWS:
        length = min(120.0, max(seconds, HONEST_SECONDS))
    elif attack in UPLOAD_SECONDS:
        length = upload_length(attack, seconds)
    else:
        length = seconds
    return (RUN_OVERHEAD_S + QUIET_SECONDS + PLACING_S.get(attack, 0) + length + AFTER.get(attack, 0)
            + SETTLE.get(attack, 0))


def estimate_seconds(attacks, seconds, binaries, rounds):
    return sum(attack_seconds(a, seconds) for a in attacks) * binaries * rounds


def minutes(sec):
    return "%.0f min" % (sec / 60.0) if sec >= 90 else "%.0f s" % sec


# Where the help's figure was worked out: printed beside it, since the machine's load moves it.
ESTIMATED_ON = ("8 cores, load average about 9 as `uptime` showed, other builds running beside it; a "
                "default run of two binaries, of nine rows fewer, took 25 min there")


def help_text():
    one = estimate_seconds(ATTACKS, 30.0, 1, 1)
    paragraph = ("A default run (every attack, --seconds 30, one round) takes about %s for one "
                 "binary and %s for two: an estimate, from each attack's length (squeeze, fast60, "
                 "fast60own and churn wait on the honest reader, burst4m and data38 settle "
                 "60/30 s, slow10k samples 10 s more, fifteens3k places its phones 12 s first, "
                 "upload60k lasts 75 s) plus 3 s quiet and %.0f s of setup and stop "
                 "a run, times binaries and rounds, worked out on this machine (%s). Each run "
                 "prints its own estimate first."
                 % (minutes(one), minutes(2 * one), RUN_OVERHEAD_S, ESTIMATED_ON))
    return HELP + "\n" + textwrap.fill(paragraph, 99) + "\n"


# ---------------------------------------------------------------------------------------------

def progress(n, total, row):
    if "error" in row:
        what = "ERROR " + row["error"]
    else:
        what = "canary failures %s %s, fresh %s, GetStore p99 %s ms" % (
            getstore_name(row["attack"]),
            share_text(failures(row, "getstore"), made(row, "getstore")),
            share_text(failures(row, "login"), made(row, "login")), ms((row.get("attack_getstore") or {}).get("p99")))
        if row.get("honest"):
            what += ", honest " + ("whole" if row["honest"]["whole"] else "cut")
        if "uploads" in row:
            what += ", " + uploads_text(row["uploads"])
    sys.stderr.write("measure-service: [%d/%d] %s round %d %s: %s s, %s\n" % (
        n, total, row["attack"], row["round"], row["service"], row.get("seconds", "-"), what))
    sys.stderr.flush()


def main(argv):
    p = argparse.ArgumentParser(prog="measure-service", description=help_text(), allow_abbrev=False,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--service", action="append", required=True, metavar="PATH",
                   help="a plumet-service binary; give several to measure them in turn and compare each "
                        "with the first (or the last with each, --against-last)")
    p.add_argument("--attack", action="append", metavar="NAME", choices=ATTACKS + ["all"],
                   help="an attack to run (repeatable); default all")
    p.add_argument("--one-address", action="store_true",
                   help="attackers connect from 127.0.0.1 too, as the honest clients do (not %s, "
                        "%s: their addresses are fixed)" % (", ".join(OWN_ADDRESS_ROWS), ", ".join(FIXED_ADDRESS_ROWS)))
    p.add_argument("--attackers", type=int, default=1, metavar="N",
                   help="spread the attackers over N source addresses from 127.0.0.2 (default 1; churn "
                        "always uses 249)")
    p.add_argument("--against-last", action="store_true",
                   help="judge the last binary against each of the others (the final against each "
                        "base) rather than each against the first")
    p.add_argument("--rounds", type=int, default=1, metavar="N", help="rounds of every attack (default 1)")
    p.add_argument("--seconds", type=float, default=30, metavar="S", help="length of each attack (default 30)")
    p.add_argument("--out", metavar="FILE", help="also write the figures as CSV to FILE")
    # An unknown argument is named first, as in every script: argparse would ask for --service instead.
    # Options are taken only whole (allow_abbrev): argparse would take --hel for --help.
    takes_value = {o: a.nargs != 0 for a in p._actions for o in a.option_strings}
    at = 0
    while at < len(argv):
        name = argv[at].split("=", 1)[0]
        if name not in takes_value:
            sys.stderr.write("measure-service: unknown argument %s\n" % argv[at])
            p.print_usage(sys.stderr)
            return 2
        at += 2 if takes_value[name] and "=" not in argv[at] else 1
    # --help alone, as in every script: beside another argument it is refused, saying why.
    if len(argv) > 1 and any(a in ("-h", "--help") for a in argv):
        sys.stderr.write("measure-service: --help takes no other argument (given: %s)\n" % " ".join(argv))
        p.print_usage(sys.stderr)
        return 2
    args = p.parse_args(argv)
    if not 1 <= args.attackers <= 250:
        p.error("--attackers takes 1 to 250")
    for b in args.service:
        if not os.access(b, os.X_OK):
            p.error("%s is not an executable" % b)
    attacks = ATTACKS if not args.attack or "all" in args.attack else [a for a in ATTACKS if a in args.attack]
    rows = []
    labels = ["S%d" % (i + 1) for i in range(len(args.service))]
    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, on_signal)
    try:
        fds = raise_fd_limit()
        if fds < 4096:
            sys.stderr.write("measure-service: only %d file descriptors allowed; the larger attacks will fail\n" % fds)
        st = load_settings(os.path.join(PROJECT, "config", "settings.json"))
        for label, b in zip(labels, args.service):
            print("%s = %s" % (label, os.path.abspath(b)))
        print("attackers from %s; %d round(s); %g s per attack" % (
            "127.0.0.1 (one address)" if args.one_address else
            "127.0.0.2" + ("-127.0.0.%d" % (1 + args.attackers) if args.attackers > 1 else ""), args.rounds, args.seconds))
        print("kernel %s; tcp_rmem %s; tcp_wmem %s; %d CPUs; client MSS %d" % (
            os.uname().release, sysctl("net/ipv4/tcp_rmem"), sysctl("net/ipv4/tcp_wmem"), os.cpu_count() or 0, CLIENT_MSS))
        est = estimate_seconds(attacks, args.seconds, len(args.service), args.rounds)
        print("%d run(s); about %s (an estimate: %.0f s of setup and stop a run, load average now %.1f)" % (
            len(attacks) * len(args.service) * args.rounds, minutes(est), RUN_OVERHEAD_S, os.getloadavg()[0]))
        sys.stdout.flush()
        total = len(attacks) * args.rounds * len(args.service)
        started = time.monotonic()
        for attack in attacks:
            for rnd in range(1, args.rounds + 1):
                for label, b in zip(labels, args.service):
                    row = run_one(attack, os.path.abspath(b), label, rnd, args, st)
                    rows.append(row)
                    progress(len(rows), total, row)
                    if args.out:
                        write_csv(rows, args.out)
        print()
        print_table(rows)
        print_comparisons(rows, labels, args.against_last)
        print("took %.0f s" % (time.monotonic() - started))
        return 0 if not any("error" in r for r in rows) else 1
    except Stopped as e:
        end_all_live()
        name = signal.Signals(e.signum).name
        sys.stderr.write("measure-service: stopped by %s; the rows done so far:\n" % name)
        print()
        print_table(rows)
        print_comparisons(rows, labels, args.against_last)
        if args.out and rows:
            write_csv(rows, args.out)
        sys.stdout.flush()
        return 128 + e.signum


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child_main(sys.argv[2:])
    else:
        sys.exit(main(sys.argv[1:]))
