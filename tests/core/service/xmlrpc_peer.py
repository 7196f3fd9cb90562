# A standard XML-RPC server on loopback (plain HTTP) for the wire-form tests: "describe" tells
# what it received, as Python understood it; "sample" answers values made by Python's own
# encoder; "boom" answers a fault. Prints its port, then serves.
import sys
from datetime import datetime
from xmlrpc.server import SimpleXMLRPCServer
from xmlrpc.client import Binary, DateTime, Fault

def describe(a):
    if isinstance(a, bool): return ["bool", "1" if a else "0"]
    if isinstance(a, int): return ["int", str(a)]
    if isinstance(a, float): return ["float", repr(a)]
    if isinstance(a, str): return ["str", a]
    if isinstance(a, Binary): return ["bytes", a.data.hex()]
    if isinstance(a, DateTime): return ["date", a.value]
    if isinstance(a, list): return ["list", [describe(x) for x in a]]
    if isinstance(a, dict): return ["dict", {k: describe(v) for k, v in a.items()}]
    return ["other", repr(a)]

def sample():
    return {"int": 42, "negative": -7, "double": 2.5, "flag": True, "off": False,
            "text": "  a & b <c> \"q\" 'a' \u00fc\n", "when": datetime(2024, 3, 5, 6, 7, 8),
            "blob": Binary(bytes(range(256))), "list": [1, "two", [3]],
            "nested": {"x": {"y": "z"}}, "none": None}

def boom():
    raise Fault(7, "it <broke> & more")

server = SimpleXMLRPCServer(("127.0.0.1", 0), allow_none=True, logRequests=False)
server.register_function(lambda *args: [describe(a) for a in args], "describe")
server.register_function(sample, "sample")
server.register_function(boom, "boom")
print(server.server_address[1], flush=True)
server.serve_forever()
