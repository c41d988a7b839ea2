-- What render_session.lua and reload_session.lua share, in Ardour's session
-- tool (ardour7-lua). Loaded with dofile; returns a table of functions.
local common = {}

-- key=value arguments over the defaults given; "param.NAME=VALUE" ones go, in
-- their order, into a list of { NAME, VALUE }.
function common.arguments (opt)
	local params = {}
	for i = 1, #arg do
		local key, value = string.match (arg[i], "^([^=]+)=(.*)$")
		local name = key and string.match (key, "^param%.(.+)$")
		if name then
			table.insert (params, { name, tonumber (value) })
		elseif key then
			opt[key] = value
		end
	end
	return opt, params
end

function common.fail (why)
	print ("CHECK FAIL " .. why)
	pcall (function () AudioEngine:stop (false) end)
	os.exit (1)
end

-- Waits until the engine has run `seconds` of its own samples: the plug-in's
-- short smoothing glides (done within about 0.3 s of its first block) have
-- then ended, so an export no longer depends, in its last bits, on how soon
-- it started. Counted in samples, so a loaded machine only makes it slower.
function common.settle (seconds)
	local target = AudioEngine:processed_samples () + math.floor (seconds * Session:nominal_sample_rate ())
	for _ = 1, 6000 do
		if AudioEngine:processed_samples () >= target then return end
		ARDOUR.LuaAPI.usleep (10000)
	end
	common.fail ("the engine stopped processing")
end

-- The master bus from the start for `seconds`, as a 32-bit float WAV at the
-- session rate (float_wav.preset), once the plug-in has settled.
function common.export (path, seconds)
	common.settle (1)
	local e = Session:simple_export ()
	e:set_preset ("c5d1e6a0-7b4f-4f43-9a6e-0d2f8c3b5e71")
	e:set_folder (string.match (path, "^(.*)/[^/]*$") or ".")
	e:set_name (string.match (path, "([^/]*)%.wav$") or "render")
	e:set_range (0, math.floor (tonumber (seconds) * Session:nominal_sample_rate ()))
	if not e:run_export () then common.fail ("the export failed") end
	print ("CHECK INFO exported " .. path)
end

-- After an export the tool leaves at once: Ardour 7.3 can crash while an export
-- object is torn down. The engine stops first, so that no process thread
-- outlives exit().
function common.leave ()
	print ("CHECK OK")
	pcall (function () AudioEngine:stop (false) end)
	os.exit (0)
end

return common
