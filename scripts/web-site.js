#!/usr/bin/env node
// Puts the browser build's site together:
//   web-site.js <web/ folder> <program folder> <site folder>
// copies the page, manifest and program (js, wasm, data), draws the icons,
// writes the service worker with this build's version and file list, and
// prints the download size (raw and gzip).
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const crypto = require('crypto');

const [webDir, programDir, siteDir] = process.argv.slice(2);
if (!siteDir) {
  console.error('usage: web-site.js <web dir> <program dir> <site dir>');
  process.exit(2);
}
fs.mkdirSync(siteDir, { recursive: true });

// --- icons: a PNG writer and a small picture (a territory and a stack) ---
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}
function png(size, pixel) {
  const raw = Buffer.alloc((size * 4 + 1) * size);
  for (let y = 0; y < size; y++) {
    raw[y * (size * 4 + 1)] = 0;
    for (let x = 0; x < size; x++) {
      const [r, g, b] = pixel((x + 0.5) / size, (y + 0.5) / size);
      const o = y * (size * 4 + 1) + 1 + x * 4;
      raw[o] = r; raw[o + 1] = g; raw[o + 2] = b; raw[o + 3] = 255;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
                        chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}
function iconPixel(u, v) {
  // Kept inside the middle 80% so that masks of any shape leave it whole.
  const dx = u - 0.5, dy = v - 0.56;
  const blob = Math.hypot(dx * 1.0, dy * 1.35) < 0.3 + 0.03 * Math.sin(Math.atan2(dy, dx) * 5);
  const inStack = Math.abs(u - 0.5) < 0.09 && v > 0.2 && v < 0.56;
  if (inStack) {
    const band = Math.floor((v - 0.2) / 0.09);
    if ((v - 0.2) % 0.09 < 0.012) return [27, 40, 56];
    return [[255, 196, 61], [255, 140, 66], [255, 94, 91], [236, 72, 153]][band % 4];
  }
  if (blob) return Math.hypot(dx, dy * 1.35) > 0.27 ? [29, 120, 200] : [58, 160, 240];
  return [27, 40, 56];
}

// --- the site ---
const copies = [[webDir, 'index.html'], [webDir, 'manifest.webmanifest'],
                [programDir, 'turfstack.js'], [programDir, 'turfstack.wasm'], [programDir, 'turfstack.data']];
for (const [dir, name] of copies) fs.copyFileSync(path.join(dir, name), path.join(siteDir, name));
fs.writeFileSync(path.join(siteDir, 'icon-192.png'), png(192, iconPixel));
fs.writeFileSync(path.join(siteDir, 'icon-512.png'), png(512, iconPixel));

const files = ['index.html', 'manifest.webmanifest', 'turfstack.js', 'turfstack.wasm', 'turfstack.data',
               'icon-192.png', 'icon-512.png'];
const hash = crypto.createHash('sha256');
for (const f of files) hash.update(fs.readFileSync(path.join(siteDir, f)));
const version = hash.digest('hex').slice(0, 12);
const sw = fs.readFileSync(path.join(webDir, 'sw.js'), 'utf8')
             .replace('@VERSION@', version)
             .replace('@FILES@', JSON.stringify(['./', ...files]));
fs.writeFileSync(path.join(siteDir, 'sw.js'), sw);

// What a first visit downloads.
let raw = 0, gz = 0;
for (const f of ['index.html', 'turfstack.js', 'turfstack.wasm', 'turfstack.data']) {
  const b = fs.readFileSync(path.join(siteDir, f));
  raw += b.length;
  gz += zlib.gzipSync(b, { level: 9 }).length;
}
const mb = (n) => (n / 1048576).toFixed(2) + ' MB';
console.log(`site ${siteDir}: version ${version}; download ${mb(raw)}, ${mb(gz)} gzip`);
