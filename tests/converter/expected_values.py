#!/usr/bin/env python3
"""Independent reference values for the converter tests.

Written from the published formulas of the EPSG guidance (methods 9602, 9606, 9807, 9802,
9822 and the spherical Pseudo-Mercator), separately from the C++ code, so that a slip in
either shows as a mismatch. Prints the table used in ConverterFormulaTest.cpp:
    python3 tests/converter/expected_values.py
"""
from math import atan, atan2, cos, exp, hypot, log, pi, sin, sqrt, tan, asin

RAD = pi / 180


class Ellipsoid:
    def __init__(self, a, rf):
        self.a = a
        f = 1 / rf
        self.b = a * (1 - f)
        self.e2 = 2 * f - f * f
        self.e = sqrt(self.e2)
        self.ep2 = self.e2 / (1 - self.e2)


WGS84 = Ellipsoid(6378137.0, 298.257223563)
GRS80 = Ellipsoid(6378137.0, 298.257222101)
BESSEL = Ellipsoid(6377397.155, 299.1528128)
AIRY = Ellipsoid(6377563.396, 299.3249646)

DHDN = (BESSEL, (598.1, 73.7, 418.2, 0.202, 0.045, -2.455, 6.7))
MGI = (BESSEL, (577.326, 90.129, 463.919, 5.137, 1.474, 5.297, 2.4232))
OSGB = (AIRY, (446.448, -125.157, 542.06, 0.15, 0.247, 0.842, -20.489))
WGS = (WGS84, None)
GRS = (GRS80, None)


def to_xyz(el, lon, lat):
    n = el.a / sqrt(1 - el.e2 * sin(lat) ** 2)
    return (n * cos(lat) * cos(lon), n * cos(lat) * sin(lon), n * (1 - el.e2) * sin(lat))


def from_xyz(el, x, y, z):
    p = sqrt(x * x + y * y)
    th = atan(el.a * z / (p * el.b))
    lat = atan((z + el.ep2 * el.b * sin(th) ** 3) / (p - el.e2 * el.a * cos(th) ** 3))
    return atan2(y, x), lat


def helmert(params, xyz, sign):
    tx, ty, tz, rx, ry, rz, ds = (sign * v for v in params)
    rx, ry, rz = (v / 3600 * RAD for v in (rx, ry, rz))
    s = 1 + ds / 1e6
    x, y, z = xyz
    # position vector: X' = s R X + T with R = [[1,-rz,ry],[rz,1,-rx],[-ry,rx,1]]
    rot = ((1, -rz, ry), (rz, 1, -rx), (-ry, rx, 1))
    out = [s * (r[0] * x + r[1] * y + r[2] * z) for r in rot]
    return (out[0] + tx, out[1] + ty, out[2] + tz)


def arc(el, lat):
    e2 = el.e2
    e4, e6 = e2 * e2, e2 ** 3
    return el.a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * lat
                   - (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * sin(2 * lat)
                   + (15 * e4 / 256 + 45 * e6 / 1024) * sin(4 * lat)
                   - 35 * e6 / 3072 * sin(6 * lat))


def tm_fwd(el, prm, lon, lat):
    lon0, lat0, k0, fe, fn = prm
    T = tan(lat) ** 2
    C = el.ep2 * cos(lat) ** 2
    A = (lon - lon0 * RAD) * cos(lat)
    nu = el.a / sqrt(1 - el.e2 * sin(lat) ** 2)
    E = fe + k0 * nu * (A + (1 - T + C) * A ** 3 / 6
                        + (5 - 18 * T + T * T + 72 * C - 58 * el.ep2) * A ** 5 / 120)
    N = fn + k0 * (arc(el, lat) - arc(el, lat0 * RAD) + nu * tan(lat) * (
        A ** 2 / 2 + (5 - T + 9 * C + 4 * C * C) * A ** 4 / 24
        + (61 - 58 * T + T * T + 600 * C - 330 * el.ep2) * A ** 6 / 720))
    return E, N


def tm_inv(el, prm, E, N):
    lon0, lat0, k0, fe, fn = prm
    e2 = el.e2
    M1 = arc(el, lat0 * RAD) + (N - fn) / k0
    mu = M1 / (el.a * (1 - e2 / 4 - 3 * e2 ** 2 / 64 - 5 * e2 ** 3 / 256))
    e1 = (1 - sqrt(1 - e2)) / (1 + sqrt(1 - e2))
    p1 = (mu + (3 * e1 / 2 - 27 * e1 ** 3 / 32) * sin(2 * mu)
          + (21 * e1 ** 2 / 16 - 55 * e1 ** 4 / 32) * sin(4 * mu)
          + 151 * e1 ** 3 / 96 * sin(6 * mu) + 1097 * e1 ** 4 / 512 * sin(8 * mu))
    nu1 = el.a / sqrt(1 - e2 * sin(p1) ** 2)
    rho1 = el.a * (1 - e2) / (1 - e2 * sin(p1) ** 2) ** 1.5
    T1 = tan(p1) ** 2
    C1 = el.ep2 * cos(p1) ** 2
    D = (E - fe) / (nu1 * k0)
    lat = p1 - nu1 * tan(p1) / rho1 * (
        D ** 2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 ** 2 - 9 * el.ep2) * D ** 4 / 24
        + (61 + 90 * T1 + 298 * C1 + 45 * T1 ** 2 - 252 * el.ep2 - 3 * C1 ** 2) * D ** 6 / 720)
    lon = lon0 * RAD + (D - (1 + 2 * T1 + C1) * D ** 3 / 6
                        + (5 - 2 * C1 + 28 * T1 - 3 * C1 ** 2 + 8 * el.ep2 + 24 * T1 ** 2)
                        * D ** 5 / 120) / cos(p1)
    return lon, lat


def lcc_consts(el, prm):
    lon0, lat0, p1, p2, fe, fn = prm
    m = lambda f: cos(f) / sqrt(1 - el.e2 * sin(f) ** 2)
    t = lambda f: tan(pi / 4 - f / 2) / ((1 - el.e * sin(f)) / (1 + el.e * sin(f))) ** (el.e / 2)
    f1, f2 = p1 * RAD, p2 * RAD
    n = (log(m(f1)) - log(m(f2))) / (log(t(f1)) - log(t(f2)))
    F = m(f1) / (n * t(f1) ** n)
    rF = el.a * F * t(lat0 * RAD) ** n
    return n, F, rF, t


def lcc_fwd(el, prm, lon, lat):
    n, F, rF, t = lcc_consts(el, prm)
    r = el.a * F * t(lat) ** n
    th = n * (lon - prm[0] * RAD)
    return prm[4] + r * sin(th), prm[5] + rF - r * cos(th)


def lcc_inv(el, prm, E, N):
    n, F, rF, _ = lcc_consts(el, prm)
    dx, dy = E - prm[4], rF - (N - prm[5])
    r = sqrt(dx * dx + dy * dy)
    tt = (r / (el.a * F)) ** (1 / n)
    lat = pi / 2 - 2 * atan(tt)
    for _ in range(5):
        lat = pi / 2 - 2 * atan(tt * ((1 - el.e * sin(lat)) / (1 + el.e * sin(lat))) ** (el.e / 2))
    return atan(dx / dy) / n + prm[0] * RAD, lat


def alb_consts(el, prm):
    lon0, lat0, p1, p2, fe, fn = prm
    e = el.e
    al = lambda f: (1 - el.e2) * (sin(f) / (1 - el.e2 * sin(f) ** 2)
                                  - 1 / (2 * e) * log((1 - e * sin(f)) / (1 + e * sin(f))))
    m = lambda f: cos(f) / sqrt(1 - el.e2 * sin(f) ** 2)
    f1, f2 = p1 * RAD, p2 * RAD
    n = (m(f1) ** 2 - m(f2) ** 2) / (al(f2) - al(f1))
    C = m(f1) ** 2 + n * al(f1)
    rho0 = el.a * sqrt(C - n * al(lat0 * RAD)) / n
    return n, C, rho0, al


def alb_fwd(el, prm, lon, lat):
    n, C, rho0, al = alb_consts(el, prm)
    rho = el.a * sqrt(C - n * al(lat)) / n
    th = n * (lon - prm[0] * RAD)
    return prm[4] + rho * sin(th), prm[5] + rho0 - rho * cos(th)


def alb_inv(el, prm, E, N):
    n, C, rho0, _ = alb_consts(el, prm)
    e, e2 = el.e, el.e2
    dx, dy = E - prm[4], rho0 - (N - prm[5])
    rho = sqrt(dx * dx + dy * dy)
    alpha = (C - rho * rho * n * n / el.a ** 2) / n
    beta = asin(alpha / (1 - (1 - e2) / (2 * e) * log((1 - e) / (1 + e))))
    lat = (beta + (e2 / 3 + 31 * e2 ** 2 / 180 + 517 * e2 ** 3 / 5040) * sin(2 * beta)
           + (23 * e2 ** 2 / 360 + 251 * e2 ** 3 / 3780) * sin(4 * beta)
           + 761 * e2 ** 3 / 45360 * sin(6 * beta))
    return prm[0] * RAD + atan(dx / dy) / n, lat


def merc_fwd(el, prm, lon, lat):
    return el.a * lon, el.a * log(tan(pi / 4 + lat / 2))


def merc_inv(el, prm, E, N):
    return E / el.a, pi / 2 - 2 * atan(exp(-N / el.a))


TM, LCC, ALB, MERC = (tm_fwd, tm_inv), (lcc_fwd, lcc_inv), (alb_fwd, alb_inv), (merc_fwd, merc_inv)
M1020, M1320, M1620 = 10 + 20 / 60, 13 + 20 / 60, 16 + 20 / 60

# code: (kind, datum, method, parameters)
SYSTEMS = {
    4326: ("geo", WGS), 4978: ("xyz", WGS), 4258: ("geo", GRS), 4314: ("geo", DHDN),
    4277: ("geo", OSGB), 4171: ("geo", GRS), 4269: ("geo", GRS),
    3857: ("proj", WGS, MERC, None), 900913: ("proj", WGS, MERC, None),
    3416: ("proj", GRS, LCC, (M1320, 47.5, 49, 46, 400000, 400000)),
    31287: ("proj", MGI, LCC, (M1320, 47.5, 49, 46, 400000, 400000)),
    31284: ("proj", MGI, TM, (M1020, 0, 1, 150000, 0)),
    31285: ("proj", MGI, TM, (M1320, 0, 1, 450000, 0)),
    31286: ("proj", MGI, TM, (M1620, 0, 1, 750000, 0)),
    31257: ("proj", MGI, TM, (M1020, 0, 1, 150000, -5000000)),
    31258: ("proj", MGI, TM, (M1320, 0, 1, 450000, -5000000)),
    31259: ("proj", MGI, TM, (M1620, 0, 1, 750000, -5000000)),
    27700: ("proj", OSGB, TM, (-2, 49, 0.9996012717, 400000, -100000)),
    2154: ("proj", GRS, LCC, (3, 46.5, 49, 44, 700000, 6600000)),
    6355: ("proj", GRS, TM, (-(85 + 50 / 60), 30.5, 0.99996, 200000, 0)),
    6356: ("proj", GRS, TM, (-87.5, 30, 0.999933333, 600000, 0)),
    6414: ("proj", GRS, ALB, (-120, 0, 34, 40.5, 0, -4000000)),
}
for z in range(2, 6):
    SYSTEMS[31464 + z] = ("proj", DHDN, TM, (3 * z, 0, 1, z * 1e6 + 500000, 0))
for n in range(42, 51):
    SYSTEMS[3900 + n] = ("proj", GRS, LCC, (3, n, n - 0.75, n + 0.75, 1700000,
                                            (n - 43) * 1e6 + 2200000))
for z in range(1, 61):
    SYSTEMS[32600 + z] = ("proj", WGS, TM, (6 * z - 183, 0, 0.9996, 500000, 0))
    SYSTEMS[32700 + z] = ("proj", WGS, TM, (6 * z - 183, 0, 0.9996, 500000, 10000000))
for z in range(28, 39):
    SYSTEMS[25800 + z] = ("proj", GRS, TM, (6 * z - 183, 0, 0.9996, 500000, 0))


def convert(src, a, b, dst):
    s, t = SYSTEMS[src], SYSTEMS[dst]
    el, params = s[1]
    if s[0] == "xyz":
        xyz = (a, b, 0.0)
    else:
        lon, lat = (a * RAD, b * RAD) if s[0] == "geo" else s[2][1](el, s[3], a, b)
        xyz = to_xyz(el, lon, lat)
    if params:
        xyz = helmert(params, xyz, 1)
    el, params = t[1]
    if params:
        xyz = helmert(params, xyz, -1)
    if t[0] == "xyz":
        return xyz[0], xyz[1]
    lon, lat = from_xyz(el, *xyz)
    if t[0] == "geo":
        return lon / RAD, lat / RAD
    return t[2][0](el, t[3], lon, lat)


CASES = [
    (31468, 4500000, 5600000, 4326),
    (4326, 11.99851164, 50.535758213, 31468),
    (31467, 3566000.25, 5933000.75, 4326),
    (4326, 6.95, 50.94, 31466),
    (31466, 4500000, 5600000, 4326),  # zone-4 values read in zone 2, far outside its area
    (31469, 5400000, 5800000, 4314),
    (4326, 13.4, 52.52, 25833),
    (25832, 692000, 5336000, 4326),
    (4326, -74.0, 40.7, 32618),
    (32733, 300000, 8000000, 4326),
    (4326, 151.2, -33.9, 32756),
    (4326, -1.55, 53.8, 27700),
    (27700, 530000, 180000, 4326),
    (4277, -3.2, 55.95, 4326),
    (4326, 16.37, 48.21, 31287),
    (31287, 500000, 300000, 4326),
    (4326, 14.3, 46.62, 3416),
    (31258, 450000, 300000, 4326),
    (4326, 10.5, 47.3, 31284),
    (31256 + 3, 50000, 340000, 4326),
    (4326, 2.35, 48.85, 2154),
    (2154, 843000, 6520000, 4326),
    (4326, 4.83, 45.76, 3946),
    (3950, 1700000, 9200000, 4326),
    (4326, -86.3, 32.4, 6355),
    (6356, 600000, 300000, 4269),
    (4326, -122.4, 37.8, 6414),
    (6414, 100000, -500000, 4326),
    (4326, 8.68, 50.11, 3857),
    (900913, -8238310.24, 4970071.58, 4326),
    (4978, 4027894.0, 307045.0, 4326),
    (4326, 7.5, 50.0, 4978),
    (4258, 12.0, 51.0, 4314),
    (4171, 2.0, 47.0, 4277),
]

if __name__ == "__main__":
    for src, a, b, dst in CASES:
        x, y = convert(src, a, b, dst)
        print('    {%d, "%r", "%r", %d, "%.9f %.9f"},' % (src, a, b, dst, x, y))
