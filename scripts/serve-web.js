#!/usr/bin/env node
// Serves the browser build: serve-web.js [site folder] [port]
// (default build/web, port 8080; PORT and HOST in the environment work too).
// Listens on every interface so that a phone on the same network can reach
// it, and prints the addresses. Files go out gzip-compressed when the
// browser accepts it, with the types browsers insist on (application/wasm).
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const os = require('os');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
  '.json': 'application/json',
};

function createServer(root) {
  root = path.resolve(root);
  const gzipped = new Map();  // path -> [mtime, gzip bytes]
  return http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      res.writeHead(400).end('bad address');
      return;
    }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel).replace(/^(\.\.[/\\])+/, ''));
    if (!file.startsWith(path.resolve(root) + path.sep) || req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(404).end('not found');
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-cache', 'Vary': 'Accept-Encoding' };
      let body;
      if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        let hit = gzipped.get(file);
        if (!hit || hit[0] !== st.mtimeMs) {
          hit = [st.mtimeMs, zlib.gzipSync(fs.readFileSync(file))];
          gzipped.set(file, hit);
        }
        body = hit[1];
        headers['Content-Encoding'] = 'gzip';
      } else {
        body = fs.readFileSync(file);
      }
      headers['Content-Length'] = body.length;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    });
  });
}

module.exports = { createServer };

if (require.main === module) {
  const root = path.resolve(process.argv[2] || 'build/web');
  const port = Number(process.argv[3] || process.env.PORT || 8080);
  const host = process.env.HOST || '0.0.0.0';
  if (!fs.existsSync(path.join(root, 'index.html'))) {
    console.error(`serve-web: no game in ${root}; run make web first`);
    process.exit(2);
  }
  const server = createServer(root);
  server.on('error', (e) => {
    console.error(`serve-web: cannot listen on port ${port}: ${e.message} (choose another with PORT=...)`);
    process.exit(1);
  });
  server.listen(port, host, () => {
    console.log(`Turfstack is served from ${root}`);
    console.log(`  on this machine:  http://localhost:${port}/`);
    for (const list of Object.values(os.networkInterfaces()))
      for (const a of list || [])
        if (a.family === 'IPv4' && !a.internal) console.log(`  on your network:  http://${a.address}:${port}/`);
    console.log('Press Ctrl+C to stop.');
  });
}
